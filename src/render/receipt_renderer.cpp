#include "render/receipt_renderer.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>

#include <algorithm>
#include <limits>
#include <cstring>
#include <vector>

// The fonts are built into the library's resources, which a static library
// must register itself; outside any namespace, as Qt's macro requires.
static void initReceiptFonts()
{
    Q_INIT_RESOURCE(receipt_fonts);
}

namespace {

// DejaVu Sans Mono advances 0.602 em: 20 pixels make the 12-dot cell.
constexpr int fontPixels = 20;
constexpr int maxScale = 8;
// The second colour of a two-colour printer's ribbon or paper.
const QColor secondColour(204, 0, 0);
// Part of the paper's width a note's frame keeps on each side.
constexpr int notePadding = 2;
const QString cutMark = QStringLiteral("- - - - - ✂ - - - - -");
// Where a printout taller than the picture's bound is cut off.
const QString cutOffMark = QStringLiteral("✂ qalanı kəsildi (çox uzundur)");
const QString cutOffNote = QStringLiteral("Çap 100 000 nöqtədən (təxminən 12 m) uzundur — qalanı şəkildə yoxdur");

struct Fonts
{
    QRawFont regular;
    QRawFont bold;
    // For the characters the monospaced face lacks (an emoji, say).
    QFont fallback;
    int baseline = 0;
};

QByteArray fontFile(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A QRawFont belongs to the thread that made it, and pictures are drawn on
// the window's thread and on the control API's: each has its own.
const Fonts &fonts()
{
    static const bool registered = [] {
        initReceiptFonts();
        QFontDatabase::addApplicationFontFromData(fontFile(QStringLiteral(":/receipt-fonts/DejaVuSansMono.ttf")));
        return true;
    }();
    Q_UNUSED(registered);
    thread_local const Fonts loaded = [] {
        Fonts out;
        out.regular = QRawFont(fontFile(QStringLiteral(":/receipt-fonts/DejaVuSansMono.ttf")), fontPixels);
        out.bold = QRawFont(fontFile(QStringLiteral(":/receipt-fonts/DejaVuSansMono-Bold.ttf")), fontPixels);
        out.fallback.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Color Emoji"),
                                  QStringLiteral("sans-serif")});
        out.fallback.setPixelSize(fontPixels);
        out.fallback.setStyleStrategy(QFont::NoAntialias);
        const qreal ascent = out.regular.ascent();
        const qreal glyphHeight = ascent + out.regular.descent();
        out.baseline = int(std::lround(ascent + (ReceiptRenderer::cellHeight - glyphHeight) / 2));
        return out;
    }();
    return loaded;
}

// One thing laid out on the paper, `height` dots tall from `y`.
struct Block
{
    enum class Kind { picture, row, note, cut };
    Kind kind = Kind::row;
    int y = 0;
    int height = 0;
    // How far the paper moves past it when that is more than its height: a
    // real printer's line spacing below a row of text.
    int advance = 0;
    // A picture: which one, at what size.
    const RasterImage *raster = nullptr;
    QSize pictureSize;
    // A row of text: its characters, where it starts and its style.
    QList<uint> text;
    int x = 0;
    int widthScale = 1;
    int heightScale = 1;
    bool bold = false;
    bool underline = false;
    bool inverted = false;
    // A row of the faithful decoding whose style changes within it: its runs,
    // each from its own x, standing on the row's bottom.
    struct Piece
    {
        QList<uint> text;
        int x = 0;
        TextSpan style;
    };
    QList<Piece> pieces;
    // A real printer's row printed upside-down: turned 180° on the paper.
    bool upsideDown = false;
    // A note: its first and last row belong to one frame.
    bool noteTop = false;
    bool noteBottom = false;
};

int startOf(const QString &align, int used, int width)
{
    if (align == u"center")
        return (width - used) / 2;
    if (align == u"right")
        return width - used;
    return 0;
}

// The rows of one text, wrapped at `perRow` characters; an empty text is one
// empty row, so that a blank line keeps its height.
QList<QList<uint>> wrap(const QString &text, int perRow)
{
    const QList<uint> points = text.toUcs4();
    QList<QList<uint>> rows;
    for (qsizetype at = 0; at < points.size(); at += perRow)
        rows.append(points.mid(at, perRow));
    if (rows.isEmpty())
        rows.append(QList<uint>());
    return rows;
}

// Font B's cell: 9 × 17 dots, 64 columns on 80 mm paper and 42 on 58 mm.
constexpr int fontBWidth = 9;
constexpr int fontBHeight = 17;

int cellWidthOf(char font)
{
    return font == 'B' ? fontBWidth : ReceiptRenderer::cellWidth;
}

int cellHeightOf(char font)
{
    return font == 'B' ? fontBHeight : ReceiptRenderer::cellHeight;
}

// The dots a character of `style` takes along its row, and its height on the
// paper: a turned cell (ESC V) swaps the two, its spacing then below it.
int advanceOf(const TextSpan &style)
{
    if (style.rotated)
        return cellHeightOf(style.font) * style.heightScale;
    return (cellWidthOf(style.font) + style.spacing) * style.widthScale;
}

int heightOnPaper(const TextSpan &style)
{
    if (style.rotated)
        return (cellWidthOf(style.font) + style.spacing) * style.widthScale;
    return cellHeightOf(style.font) * style.heightScale;
}

// A line whose characters differ in style, or in font B, or any line of a
// real printer: laid out character by character, wrapped where the next one
// would pass the paper's edge. A real printer's row moves the paper by its
// line's feed, at least its height when it has text.
void layoutSpans(const DecodedLine &line, bool asPrinted, int paper, int maxHeight, int &y, QList<Block> &blocks)
{
    const QList<TextSpan> spans = line.spans().isEmpty() ? QList<TextSpan>{line.style()} : line.spans();
    // A real printer's print area: its left margin and width, within the paper.
    const int left = asPrinted ? std::clamp(line.left(), 0, paper - ReceiptRenderer::cellWidth) : 0;
    const int width = std::clamp(asPrinted && line.area() > 0 ? line.area() : paper, 1, paper - left);
    Block row;
    int used = 0;
    const auto finishRow = [&] {
        int height = 0;
        for (const Block::Piece &piece : row.pieces)
            height = std::max(height, heightOnPaper(piece.style));
        if (height == 0) {
            TextSpan first = spans.first();
            first.widthScale = std::clamp(first.widthScale, 1, maxScale);
            first.heightScale = std::clamp(first.heightScale, 1, maxScale);
            height = heightOnPaper(first);
        }
        const int shift = left + startOf(line.align(), used, width);
        for (Block::Piece &piece : row.pieces)
            piece.x += shift;
        row.x = shift;
        row.y = y;
        row.upsideDown = asPrinted && line.upsideDown();
        int advance = height;
        if (asPrinted)
            advance = row.pieces.isEmpty() ? line.feed() : std::max(height, line.feed());
        row.height = std::min(height, advance);
        row.advance = advance;
        y += advance;
        blocks.append(row);
        row = Block();
        used = 0;
    };
    for (TextSpan span : spans) {
        // Past the paper's bound the rest is not laid out (see layout()).
        if (y > maxHeight)
            break;
        span.widthScale = std::clamp(span.widthScale, 1, maxScale);
        span.heightScale = std::clamp(span.heightScale, 1, maxScale);
        const int advance = advanceOf(span);
        Block::Piece piece;
        piece.style = span;
        piece.x = used;
        for (const uint point : span.text.toUcs4()) {
            if (y > maxHeight)
                break;
            if (used + advance > width && used > 0) {
                if (!piece.text.isEmpty())
                    row.pieces.append(piece);
                finishRow();
                piece.text.clear();
                piece.x = 0;
            }
            piece.text.append(point);
            used += advance;
        }
        if (!piece.text.isEmpty())
            row.pieces.append(piece);
    }
    finishRow();
}

Block pictureBlock(const RasterImage &raster, const ReceiptGeometry &geometry, int y)
{
    const int width = geometry.paperDots;
    Block block;
    block.kind = Block::Kind::picture;
    block.raster = &raster;
    if (raster.placed() || geometry.pictures == ReceiptGeometry::Pictures::trueSize) {
        // One pixel a dot, where the justification puts it.
        block.pictureSize = QSize(std::min(raster.width(), width), raster.height());
        if (raster.placed())
            block.x = startOf(raster.align(), block.pictureSize.width(), width);
    } else {
        // As tall as its proportions ask. A picture that has to be
        // stretched is held between what the window shows of one, 10 and
        // 6000 pixels on its 272 (or 204) pixels of paper; one exactly as
        // wide as the paper is its own printout, dot for dot.
        const int screen = width == 384 ? 204 : 272;
        const qint64 tall = (qint64(raster.height()) * width + raster.width() / 2) / raster.width();
        const int shortest = raster.width() == width ? 1 : (10 * width + screen / 2) / screen;
        const int tallest = int(qint64(6000) * width / screen);
        block.pictureSize = QSize(width, int(std::clamp<qint64>(tall, shortest, tallest)));
    }
    block.y = y;
    block.height = block.pictureSize.height();
    return block;
}

QList<Block> layout(const DecodedTicket &ticket, const ReceiptGeometry &geometry)
{
    const int width = geometry.paperDots;
    const int columns = geometry.columns();
    QList<Block> blocks;
    int y = 0;
    // Whether the paper has room for `height` more dots; past the bound
    // nothing more is laid out.
    bool full = false;
    const auto room = [&](int height) {
        full = full || qint64(y) + height > geometry.maxHeight;
        return !full;
    };
    // Pictures the decoding placed stand before their line, in print order;
    // the others above the text.
    std::vector<const RasterImage *> placed;
    for (const RasterImage &raster : ticket.rasters()) {
        if (raster.width() <= 0 || raster.height() <= 0)
            continue;
        if (raster.placed()) {
            placed.push_back(&raster);
            continue;
        }
        Block block = pictureBlock(raster, geometry, y);
        if (!room(block.height))
            break;
        blocks.append(block);
        y += block.height;
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const RasterImage *a, const RasterImage *b) { return a->line() < b->line(); });
    auto next = placed.cbegin();
    const auto picturesBefore = [&](int line) {
        for (; next != placed.cend() && (*next)->line() <= line && !full; ++next) {
            Block block = pictureBlock(**next, geometry, y);
            if (!room(block.height))
                break;
            blocks.append(block);
            y += block.height;
        }
    };
    for (qsizetype index = 0; index < ticket.lines().size() && !full; ++index) {
        const DecodedLine &line = ticket.lines()[index];
        picturesBefore(int(index));
        if (full)
            break;
        // A real printer's line goes character by character: a reversed run
        // is black only under its own characters.
        if (!line.spans().isEmpty() || line.font() != 'A' || ticket.asPrinted()) {
            if (!room(ReceiptRenderer::cellHeight * maxScale))
                break;
            layoutSpans(line, ticket.asPrinted(), width, geometry.maxHeight, y, blocks);
            continue;
        }
        const int widthScale = std::clamp(line.widthScale(), 1, maxScale);
        const int heightScale = std::clamp(line.heightScale(), 1, maxScale);
        const int perRow = std::max(1, columns / widthScale);
        // Only what the paper has room for is wrapped: a line of megabytes
        // without a line feed would make as many rows.
        const qsizetype rowsLeft = (geometry.maxHeight - y) / (ReceiptRenderer::cellHeight * heightScale) + 1;
        const qsizetype charsLeft = rowsLeft * perRow;
        const QByteArrayView utf8 = line.utf8Text();
        const QString shown = QString::fromUtf8(utf8.first(std::min(utf8.size(), 4 * charsLeft))).left(charsLeft);
        for (const QList<uint> &text : wrap(shown, perRow)) {
            if (!room(ReceiptRenderer::cellHeight * heightScale))
                break;
            Block block;
            block.text = text;
            block.widthScale = widthScale;
            block.heightScale = heightScale;
            block.bold = line.bold();
            block.underline = line.underline();
            block.inverted = line.inverted();
            block.x = startOf(line.align(), int(text.size()) * widthScale * ReceiptRenderer::cellWidth, width);
            block.y = y;
            block.height = ReceiptRenderer::cellHeight * heightScale;
            y += block.height;
            blocks.append(block);
        }
    }
    // Pictures after the last line, and any whose line is past the end.
    if (!full)
        picturesBefore(std::numeric_limits<int>::max());
    // A row of its own across the paper, centred: the cut mark and the mark
    // of what was cut off.
    const auto appendMark = [&](const QString &mark) {
        Block block;
        block.kind = Block::Kind::cut;
        block.text = mark.toUcs4();
        block.x = startOf(QStringLiteral("center"), int(block.text.size()) * ReceiptRenderer::cellWidth, width);
        block.y = y;
        block.height = ReceiptRenderer::cellHeight;
        y += block.height;
        blocks.append(block);
    };
    // A framed note; false, and nothing added, when `bounded` and the paper
    // has no room for it.
    const auto appendNote = [&](const QString &note, bool bounded) {
        const QList<QList<uint>> rows = wrap(note, std::max(1, columns - 2));
        if (bounded && !room(int(rows.size()) * ReceiptRenderer::cellHeight + 2 * notePadding))
            return false;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            Block block;
            block.kind = Block::Kind::note;
            block.text = rows[i];
            block.x = startOf(QStringLiteral("center"), int(rows[i].size()) * ReceiptRenderer::cellWidth, width);
            block.noteTop = i == 0;
            block.noteBottom = i == rows.size() - 1;
            block.y = y;
            block.height = ReceiptRenderer::cellHeight + (block.noteTop ? notePadding : 0)
                           + (block.noteBottom ? notePadding : 0);
            y += block.height;
            blocks.append(block);
        }
        return true;
    };
    // A real printer's notes are about the print, not on its paper.
    if (geometry.notes && !ticket.asPrinted() && !full) {
        for (const QString &note : ticket.notes()) {
            if (!appendNote(note, true))
                break;
        }
    }
    if (full) {
        // What did not fit is cut off, and the paper says so.
        appendMark(cutOffMark);
        if (geometry.notes && !ticket.asPrinted())
            appendNote(cutOffNote, false);
    } else if (ticket.cut() && geometry.cutMark) {
        appendMark(cutMark);
    }
    return blocks;
}

int heightOf(const QList<Block> &blocks)
{
    if (blocks.isEmpty())
        return ReceiptRenderer::cellHeight;
    const Block &last = blocks.constLast();
    return std::max(1, last.y + std::max(last.height, last.advance));
}

// Draws a row's characters, one cell each, onto `painter` whose origin is
// the row's top left and whose scale is the row's.
void drawCells(QPainter &painter, const QList<uint> &text, bool bold, int textTop,
               qreal cell = ReceiptRenderer::cellWidth)
{
    const Fonts &f = fonts();
    const QRawFont &font = bold ? f.bold : f.regular;
    const QString string = QString::fromUcs4(reinterpret_cast<const char32_t *>(text.constData()), text.size());
    QList<quint32> glyphs = font.glyphIndexesForString(string);
    // One glyph per character; a character outside the face gets none here
    // and is drawn with the fallback font in its cell.
    if (glyphs.size() != text.size())
        glyphs = QList<quint32>(text.size(), 0);
    QList<quint32> runGlyphs;
    QList<QPointF> positions;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qreal x = qreal(i) * cell;
        if (glyphs[i] != 0) {
            runGlyphs.append(glyphs[i]);
            positions.append(QPointF(x, textTop + f.baseline));
        } else if (text[i] > 0x20) {
            QFont fallback = f.fallback;
            fallback.setBold(bold);
            painter.setFont(fallback);
            painter.drawText(QRectF(x, textTop, ReceiptRenderer::cellWidth, ReceiptRenderer::cellHeight),
                             Qt::AlignCenter, QString::fromUcs4(reinterpret_cast<const char32_t *>(&text[i]), 1));
        }
    }
    if (runGlyphs.isEmpty())
        return;
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes(runGlyphs);
    run.setPositions(positions);
    painter.drawGlyphRun(QPointF(0, 0), run);
}

// Copies a row drawn in 32 bits onto the paper at `y`: as it is onto paper
// in colour, else its red channel (the drawing is black and white).
void copyGrey(const QImage &rgb, QImage &paper, int y)
{
    for (int row = 0; row < rgb.height() && y + row < paper.height(); ++row) {
        const auto *in = reinterpret_cast<const QRgb *>(rgb.constScanLine(row));
        if (paper.format() == QImage::Format_RGB32) {
            std::memcpy(paper.scanLine(y + row), in, size_t(rgb.width()) * sizeof(QRgb));
            continue;
        }
        uchar *out = paper.scanLine(y + row);
        for (int x = 0; x < rgb.width(); ++x)
            out[x] = uchar(qRed(in[x]));
    }
}

// Whether any text of the ticket is in a printer's second colour.
bool hasSecondColour(const DecodedTicket &ticket)
{
    for (const DecodedLine &line : ticket.lines()) {
        if (line.colour() != 1)
            return true;
        for (const TextSpan &span : line.spans()) {
            if (span.colour != 1)
                return true;
        }
    }
    return false;
}

// A row of runs in their own styles, each standing on the row's bottom; an
// inverted run is white on its own black box.
void drawPieces(const Block &block, int width, QImage &scratch, QImage &paper)
{
    if (scratch.size() != QSize(width, block.height))
        scratch = QImage(width, block.height, QImage::Format_RGB32);
    scratch.fill(Qt::white);
    QPainter painter(&scratch);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    for (const Block::Piece &piece : block.pieces) {
        const TextSpan &style = piece.style;
        const int cell = cellWidthOf(style.font);
        const int cellHeight = cellHeightOf(style.font);
        // Right-side spacing widens each character's cell; underline and
        // reverse take it too.
        const int advance = advanceOf(style);
        const int used = int(piece.text.size()) * advance;
        const int top = block.height - heightOnPaper(style);
        const QColor ink = style.colour == 2 ? secondColour : QColor(Qt::black);
        if (style.inverted)
            painter.fillRect(piece.x, top, used, heightOnPaper(style), ink);
        painter.setPen(style.inverted ? QColor(Qt::white) : ink);
        const qreal pitch = qreal(ReceiptRenderer::cellWidth) * (cell + style.spacing) / cell;
        // Font B is font A's glyphs in a cell of 9 × 17.
        const qreal scaleX = qreal(style.widthScale) * cell / ReceiptRenderer::cellWidth;
        const qreal scaleY = qreal(style.heightScale) * cellHeight / ReceiptRenderer::cellHeight;
        if (style.rotated) {
            // Each cell turned clockwise about its own place: its top left
            // corner goes to the top right of the place.
            for (qsizetype i = 0; i < piece.text.size(); ++i) {
                painter.save();
                painter.translate(piece.x + int(i + 1) * advance, top);
                painter.rotate(90);
                painter.scale(scaleX, scaleY);
                drawCells(painter, piece.text.mid(i, 1), style.bold, 0, pitch);
                painter.restore();
            }
            continue; // a turned character is never underlined
        }
        painter.save();
        painter.translate(piece.x, top);
        painter.scale(scaleX, scaleY);
        drawCells(painter, piece.text, style.bold, 0, pitch);
        painter.restore();
        // Star's upperline: two dots over the cells, as wide as they are.
        if (style.upperline && used > 0)
            painter.fillRect(piece.x, top, used, 2, style.inverted ? QColor(Qt::white) : ink);
        if (style.underline && used > 0)
            painter.fillRect(piece.x, block.height - 2 * style.heightScale, used, 2 * style.heightScale,
                             style.inverted ? QColor(Qt::white) : ink);
    }
    painter.end();
    if (block.upsideDown)
        scratch = scratch.mirrored(true, true);
    copyGrey(scratch, paper, block.y);
}

} // namespace

ReceiptGeometry ReceiptGeometry::forPaper(qint64 paperMm)
{
    ReceiptGeometry geometry;
    geometry.paperDots = paperMm == 58 ? 384 : 576;
    return geometry;
}

int ReceiptGeometry::columns() const
{
    return paperDots / ReceiptRenderer::cellWidth;
}

ReceiptRenderer::ReceiptRenderer(ReceiptGeometry geometry) : m_geometry(geometry) {}

ReceiptShape ReceiptRenderer::shape(const DecodedTicket &ticket) const
{
    const QList<Block> blocks = layout(ticket, m_geometry);
    ReceiptShape out{QSize(m_geometry.paperDots, heightOf(blocks)), {}, {}};
    for (const Block &block : blocks) {
        if (block.kind == Block::Kind::picture) {
            out.pictures.append(QRect(QPoint(block.x, block.y), block.pictureSize));
            continue;
        }
        if (block.kind != Block::Kind::row && block.kind != Block::Kind::cut)
            continue;
        if (!block.pieces.isEmpty()) {
            // Columns of font A; a font B character takes one.
            QString row(block.x / cellWidth, u' ');
            for (const Block::Piece &piece : block.pieces) {
                // A turned character stands over the columns its height spans.
                const int over = piece.style.rotated ? advanceOf(piece.style) / cellWidth : piece.style.widthScale;
                for (const uint point : piece.text) {
                    row += QString::fromUcs4(reinterpret_cast<const char32_t *>(&point), 1);
                    row += QString(over - 1, u' ');
                }
            }
            out.rows.append(row);
            continue;
        }
        QString row(block.x / cellWidth, u' ');
        for (const uint point : block.text) {
            row += QString::fromUcs4(reinterpret_cast<const char32_t *>(&point), 1);
            // A wide character stands over all of its columns.
            row += QString(block.widthScale - 1, u' ');
        }
        out.rows.append(row);
    }
    return out;
}

QSize ReceiptRenderer::size(const DecodedTicket &ticket) const
{
    return shape(ticket).size;
}

QImage ReceiptRenderer::render(const DecodedTicket &ticket) const
{
    const QList<Block> blocks = layout(ticket, m_geometry);
    const int width = m_geometry.paperDots;
    QImage paper(width, heightOf(blocks), hasSecondColour(ticket) ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
    paper.fill(Qt::white);
    // Text is drawn a row at a time into a scratch image of the row's size.
    QImage scratch;
    for (const Block &block : blocks) {
        if (block.height <= 0) // a feed of blank paper
            continue;
        if (block.kind == Block::Kind::picture) {
            const QImage dots = rasterToImage(*block.raster);
            const bool trueSize = block.raster->placed() || m_geometry.pictures == ReceiptGeometry::Pictures::trueSize;
            const QImage grey = trueSize ? scaledGrey(dots.copy(0, 0, block.pictureSize.width(), dots.height()),
                                                      block.pictureSize)
                                         : scaledGrey(dots, block.pictureSize);
            for (int row = 0; row < grey.height(); ++row) {
                const uchar *in = grey.constScanLine(row);
                if (paper.format() == QImage::Format_Grayscale8) {
                    std::memcpy(paper.scanLine(block.y + row) + block.x, in, size_t(grey.width()));
                    continue;
                }
                auto *out = reinterpret_cast<QRgb *>(paper.scanLine(block.y + row)) + block.x;
                for (int x = 0; x < grey.width(); ++x)
                    out[x] = qRgb(in[x], in[x], in[x]);
            }
            continue;
        }
        if (!block.pieces.isEmpty()) {
            drawPieces(block, width, scratch, paper);
            continue;
        }
        if (scratch.size() != QSize(width, block.height))
            scratch = QImage(width, block.height, QImage::Format_RGB32);
        const bool inverted = block.kind == Block::Kind::row && block.inverted;
        scratch.fill(inverted ? Qt::black : Qt::white);
        QPainter painter(&scratch);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setPen(inverted ? Qt::white : Qt::black);
        const int used = int(block.text.size()) * block.widthScale * cellWidth;
        if (block.kind == Block::Kind::note) {
            // One frame around all rows of a note, across the paper.
            painter.fillRect(0, 0, 1, block.height, Qt::black);
            painter.fillRect(width - 1, 0, 1, block.height, Qt::black);
            if (block.noteTop)
                painter.fillRect(0, 0, width, 1, Qt::black);
            if (block.noteBottom)
                painter.fillRect(0, block.height - 1, width, 1, Qt::black);
        }
        const int textTop = block.kind == Block::Kind::note && block.noteTop ? notePadding : 0;
        painter.save();
        painter.translate(block.x, 0);
        painter.scale(block.widthScale, block.heightScale);
        drawCells(painter, block.text, block.bold, textTop);
        painter.restore();
        if (block.kind == Block::Kind::row && block.underline && used > 0)
            painter.fillRect(block.x, block.height - 2 * block.heightScale, used, 2 * block.heightScale,
                             inverted ? Qt::white : Qt::black);
        painter.end();
        copyGrey(scratch, paper, block.y);
    }
    return paper;
}

QStringList ReceiptRenderer::text(const DecodedTicket &ticket) const
{
    return shape(ticket).rows;
}

QList<QRect> ReceiptRenderer::pictureRects(const DecodedTicket &ticket) const
{
    return shape(ticket).pictures;
}

QByteArray receiptPng(const DecodedTicket &ticket, qint64 paperMm)
{
    const QImage image = ReceiptRenderer(ReceiptGeometry::forPaper(paperMm)).render(ticket);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return QByteArray();
    return png;
}

QImage rasterToImage(const RasterImage &raster)
{
    const int width = raster.width();
    const int height = raster.height();
    if (width <= 0 || height <= 0)
        return {};
    const qsizetype rowBytes = (width + 7) / 8;
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    const QByteArray &data = raster.data();
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        const qsizetype start = qsizetype(y) * rowBytes;
        const qsizetype available = std::clamp<qsizetype>(data.size() - start, 0, rowBytes);
        std::memcpy(row, data.constData() + start, size_t(available));
        std::memset(row + available, 0, size_t(image.bytesPerLine() - available));
    }
    return image;
}

QImage scaledGrey(const QImage &mono, QSize size)
{
    const int sw = mono.width();
    const int sh = mono.height();
    const int tw = size.width();
    const int th = size.height();
    if (mono.isNull() || tw <= 0 || th <= 0)
        return {};
    QImage grey(tw, th, QImage::Format_Grayscale8);
    std::vector<quint32> black(static_cast<size_t>(tw));
    std::vector<quint32> total(static_cast<size_t>(tw));
    // The source columns of each target column, computed once.
    std::vector<int> columnStart(size_t(tw) + 1);
    for (int tx = 0; tx <= tw; ++tx)
        columnStart[size_t(tx)] = int(qint64(tx) * sw / tw);
    for (int ty = 0; ty < th; ++ty) {
        const int y0 = int(qint64(ty) * sh / th);
        const int y1 = std::max(y0 + 1, int(qint64(ty + 1) * sh / th));
        std::fill(black.begin(), black.end(), 0);
        std::fill(total.begin(), total.end(), 0);
        for (int y = y0; y < y1; ++y) {
            const uchar *row = mono.constScanLine(y);
            for (int tx = 0; tx < tw; ++tx) {
                const int x0 = columnStart[size_t(tx)];
                const int x1 = std::max(x0 + 1, columnStart[size_t(tx) + 1]);
                for (int x = x0; x < x1; ++x)
                    black[size_t(tx)] += (row[x >> 3] >> (7 - (x & 7))) & 1;
                total[size_t(tx)] += quint32(x1 - x0);
            }
        }
        uchar *out = grey.scanLine(ty);
        for (int tx = 0; tx < tw; ++tx)
            out[tx] = uchar(255 - (255 * black[size_t(tx)] + total[size_t(tx)] / 2) / total[size_t(tx)]);
    }
    return grey;
}
