#pragma once

#include "model/models.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QStringList>

// Where a receipt's pictures stand and how wide its paper is, in printer dots.
struct ReceiptGeometry
{
    // The printable width: 576 dots on 80 mm paper, 384 on 58 mm.
    int paperDots = 576;
    // Stretched to the paper's width (the basic decoding, which does not know
    // where a picture stood), or at their own size in dots, one pixel a dot.
    enum class Pictures { stretched, trueSize };
    Pictures pictures = Pictures::stretched;
    // Notes (blocks that were not drawn, such as bar codes) as framed rows
    // after the text; the window shows them beside the paper instead, and a
    // real printer's (faithful) ticket has them on no paper.
    bool notes = true;
    // The cut mark as a last row; the window draws its own beside the paper.
    bool cutMark = true;
    // The tallest printout drawn, in dots: what comes after is cut off, with
    // a mark (and, with notes, a note that says so).
    int maxHeight = 100000;

    static ReceiptGeometry forPaper(qint64 paperMm);
    int columns() const;
};

// What a receipt's layout comes to, without drawing it.
struct ReceiptShape
{
    QSize size;          // in dots
    QStringList rows;    // the text rows, each padded within its columns as it is aligned
    QList<QRect> pictures; // where each picture stands, in dots
};

// Lays a decoded ticket out as the printer prints it: Font A cells of 12 × 24
// dots (48 columns on 80 mm, 32 on 58 mm), a character of width scale N taking
// N cells and of height scale N standing N times taller, lines longer than
// the grid wrapped at the column limit. The pictures come first, then the
// lines, the notes and the cut mark. The image is the printout itself: white
// paper, black ink, one pixel per dot, no margins.
class ReceiptRenderer
{
public:
    static constexpr int cellWidth = 12;
    static constexpr int cellHeight = 24;
    // The tallest printout a picture shows, about 12 m of paper.
    static constexpr int maxHeight = ReceiptGeometry().maxHeight;

    explicit ReceiptRenderer(ReceiptGeometry geometry = {});

    // 8-bit grey, exactly paperDots wide; an empty ticket is one blank row.
    // A ticket with text in a printer's second colour is drawn in 32-bit colour.
    QImage render(const DecodedTicket &ticket) const;
    // The layout render() draws, in one pass; the three below are its parts.
    ReceiptShape shape(const DecodedTicket &ticket) const;
    // The size render() gives, without drawing.
    QSize size(const DecodedTicket &ticket) const;
    // The text rows as the grid lays them out, each padded within its
    // columns as it is aligned; pictures are left out.
    QStringList text(const DecodedTicket &ticket) const;
    // Where each picture stands, in dots.
    QList<QRect> pictureRects(const DecodedTicket &ticket) const;

    const ReceiptGeometry &geometry() const { return m_geometry; }

private:
    ReceiptGeometry m_geometry;
};

// The receipt as a PNG file, the printout of a printer with that paper: the
// same ticket always gives the same bytes. Empty when the picture could not
// be made.
QByteArray receiptPng(const DecodedTicket &ticket, qint64 paperMm);

// The picture's dots as a 1-bit image (most significant bit leftmost, set =
// black); missing bytes are white dots.
QImage rasterToImage(const RasterImage &raster);
// A 1-bit image scaled to `size` as shades of grey, each the share of black
// dots in its box. Scaling with QPainter would first convert the whole
// picture to 32 bits per dot.
QImage scaledGrey(const QImage &mono, QSize size);
