// Prints the same restaurant receipt with five npm POS libraries, each to a
// loopback socket as it would to a printer on port 9100, and writes what each
// one sent to OUTDIR/<library>.bin; then with the three that speak Star's
// command sets to OUTDIR/star-*.bin. The receipt: a logo, a bold centred
// header, a double-size title, an items table with Turkish letters (PC857),
// a rule, totals, a QR code, an EAN-13 bar code and a cut.
//
//   npm install && node make-captures.js ../data/clients
//
// The captures are committed; the decoder's tests read them, so this runs
// only when a library or the receipt changes.

const fs = require('fs');
const net = require('net');
const path = require('path');

const outDir = path.resolve(process.argv[2] || '.');
const url = 'https://divira.az/r/1234';
const ean = '4006381333931';
const items = [['Çay x2', '3.00'], ['Şiş kebab', '12.50'], ['Gül suyu', '2.00']];

// A 96 × 48 logo: a frame with a filled square, as RGBA.
function logoPixels() {
  const width = 96, height = 48;
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const frame = x < 4 || y < 4 || x >= width - 4 || y >= height - 4;
      const square = x >= 36 && x < 60 && y >= 12 && y < 36;
      const ink = frame || square;
      const i = (y * width + x) * 4;
      data[i] = data[i + 1] = data[i + 2] = ink ? 0 : 255;
      data[i + 3] = 255;
    }
  }
  return { width, height, data };
}

function logoPng() {
  const { PNG } = require('pngjs');
  const logo = logoPixels();
  const png = new PNG({ width: logo.width, height: logo.height });
  png.data = Buffer.from(logo.data);
  return PNG.sync.write(png);
}

// A printer on 127.0.0.1 that keeps what each connection sent.
function capture(name, print) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    const server = net.createServer((socket) => {
      socket.on('data', (data) => chunks.push(data));
      socket.on('end', () => socket.end());
      socket.on('error', () => {});
    });
    server.listen(0, '127.0.0.1', async () => {
      try {
        await print(server.address().port);
        // What the last write sent is still on its way.
        setTimeout(() => {
          server.close();
          const bytes = Buffer.concat(chunks);
          fs.writeFileSync(path.join(outDir, name + '.bin'), bytes);
          console.log(name, bytes.length, 'bytes');
          resolve();
        }, 300);
      } catch (e) {
        server.close();
        reject(e);
      }
    });
  });
}

function send(port, bytes) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.end(Buffer.from(bytes), resolve));
    socket.on('error', reject);
  });
}

async function nodeThermalPrinter(port, type = 'EPSON') {
  const { ThermalPrinter, PrinterTypes, CharacterSet } = require('node-thermal-printer');
  const star = type === 'STAR';
  const printer = new ThermalPrinter({
    type: PrinterTypes[type],
    interface: `tcp://127.0.0.1:${port}`,
    characterSet: CharacterSet.PC857_TURKISH,
    width: 48,
  });
  printer.alignCenter();
  await printer.printImageBuffer(logoPng());
  printer.bold(true);
  printer.println('DIVIRA RESTORAN');
  printer.bold(false);
  printer.setTextDoubleHeight();
  printer.setTextDoubleWidth();
  printer.println('ÇEK');
  printer.setTextNormal();
  printer.alignLeft();
  for (const [item, price] of items)
    printer.leftRight(item, price);
  printer.drawLine();
  printer.bold(true);
  printer.leftRight('TOPLAM', '17.50');
  printer.bold(false);
  printer.alignCenter();
  if (star) {
    printer.printQR(url, { cellSize: 6, correctionLevel: 'M', model: 2 });
    printer.printBarcode(ean, 3, { characters: 2, mode: 2, height: 80 });
  } else {
    printer.printQR(url, { cellSize: 6, correction: 'M', model: 2 });
    printer.printBarcode(ean, 67, { hriPos: 2, width: 3, height: 80 });
  }
  printer.println('Teşekkürler!');
  printer.cut();
  await printer.execute();
}

async function encoderLibrary(port, Encoder, language = 'esc-pos') {
  const encoder = new Encoder({ language, columns: 48 });
  const logo = logoPixels();
  let result = encoder
    .initialize()
    .codepage('cp857')
    .align('center')
    .image(logo, logo.width, logo.height, 'threshold')
    .bold(true)
    .line('DIVIRA RESTORAN')
    .bold(false)
    .width(2)
    .height(2)
    .line('ÇEK')
    .width(1)
    .height(1)
    .align('left')
    .table([{ width: 36, align: 'left' }, { width: 12, align: 'right' }], items)
    .rule()
    .bold(true)
    .table([{ width: 36, align: 'left' }, { width: 12, align: 'right' }], [['TOPLAM', '17.50']])
    .bold(false)
    .align('center')
    .qrcode(url, 2, 6, 'm')
    .barcode(ean, 'ean13', 80)
    .newline()
    .line('Teşekkürler!')
    .cut()
    .encode();
  await send(port, result);
}

async function receiptline(port, command = 'escpos') {
  const receiptline = require('receiptline');
  const logo = logoPng().toString('base64');
  const doc = [
    `{image:${logo}}`,
    '"^DIVIRA RESTORAN"',
    '^^^ÇEK',
    ...items.map(([item, price]) => `${item} | ${price}`),
    '-',
    '"TOPLAM | 17.50"',
    `{code:${url}; option:qrcode,6,m}`,
    `{code:${ean}; option:ean,hri}`,
    'Teşekkürler!',
    '=',
  ].join('\n');
  const commands = receiptline.transform(doc, { cpl: 48, encoding: 'multilingual', command });
  await send(port, Buffer.from(commands, 'binary'));
}

async function escposLibrary(port) {
  const escpos = require('escpos');
  escpos.Network = require('escpos-network');
  const logoFile = path.join(require('os').tmpdir(), 'quillet-logo.png');
  fs.writeFileSync(logoFile, logoPng());
  const image = await new Promise((resolve) => escpos.Image.load(logoFile, (img) => resolve(img)));
  const device = new escpos.Network('127.0.0.1', port);
  const printer = new escpos.Printer(device, { encoding: 'CP857', width: 48 });
  await new Promise((resolve, reject) => {
    device.open(async (error) => {
      if (error)
        return reject(error);
      printer.align('ct');
      await printer.image(image, 'd24');
      printer
        .style('b')
        .text('DIVIRA RESTORAN')
        .style('normal')
        .size(2, 2)
        .text('ÇEK')
        .size(1, 1)
        .align('lt');
      for (const [item, price] of items)
        printer.tableCustom([{ text: item, align: 'LEFT', width: 0.7 }, { text: price, align: 'RIGHT', width: 0.3 }]);
      printer.drawLine();
      printer.style('b').tableCustom([{ text: 'TOPLAM', align: 'LEFT', width: 0.7 }, { text: '17.50', align: 'RIGHT', width: 0.3 }]);
      printer.style('normal').align('ct');
      printer.qrcode(url, 3, 'M', 6);
      printer.barcode(ean.slice(0, 12), 'EAN13', { width: 3, height: 80, position: 'BLW' });
      printer.text('Teşekkürler!');
      printer.cut();
      printer.close(resolve);
    });
  });
}

(async () => {
  fs.mkdirSync(outDir, { recursive: true });
  const { default: ReceiptPrinterEncoder } = await import('@point-of-sale/receipt-printer-encoder');
  const { default: EscPosEncoder } = await import('esc-pos-encoder');
  const libraries = [
    ['node-thermal-printer', nodeThermalPrinter],
    ['receipt-printer-encoder', (port) => encoderLibrary(port, ReceiptPrinterEncoder)],
    ['esc-pos-encoder', (port) => encoderLibrary(port, EscPosEncoder)],
    ['receiptline', receiptline],
    ['escpos', escposLibrary],
    // The same receipt to a Star printer.
    ['star-node-thermal-printer', (port) => nodeThermalPrinter(port, 'STAR')],
    ['star-line-receipt-printer-encoder', (port) => encoderLibrary(port, ReceiptPrinterEncoder, 'star-line')],
    ['star-prnt-receipt-printer-encoder', (port) => encoderLibrary(port, ReceiptPrinterEncoder, 'star-prnt')],
    ['star-receiptline', (port) => receiptline(port, 'starsbcs')],
  ];
  for (const [name, print] of libraries) {
    try {
      await capture(name, print);
    } catch (e) {
      console.log(name, 'failed:', e.message);
      process.exitCode = 1;
    }
  }
})();
