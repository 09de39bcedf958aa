// A batch of PO sheets made by the peer report generator from its template, as a
// peer program would make them: the offices it starts (fresh profiles), then every
// PO rendered from the template with its data and saved as .xls (and, with PDFs, a
// second render of the same data to .pdf), every PO handed to it at once so that
// all its offices work. Nothing is printed.
//
//   node carbone_batch.js MODULE_DIR TEMPLATE DATA_JSON OUT_DIR FACTORIES PDF(0|1)
// Prints "ms <elapsed from the start to the last file written>".

'use strict';
const fs = require('fs');
const path = require('path');

const [moduleDir, template, dataPath, outDir, factoriesText, pdfText] = process.argv.slice(2);
const started = process.hrtime.bigint();
const carbone = require(path.join(moduleDir, 'node_modules', 'carbone'));
const factories = parseInt(factoriesText, 10);
const withPdf = pdfText === '1';
const pos = JSON.parse(fs.readFileSync(dataPath, 'utf8'));

const temp = fs.mkdtempSync(path.join(outDir, 'carbone-'));
carbone.set({ factories, startFactory: true, tempPath: temp });

function render(po, format) {
  return new Promise((resolve, reject) => {
    carbone.render(template, po, { convertTo: format }, (err, result) => {
      if (err)
        return reject(new Error(`${po.po}.${format}: ${err}`));
      fs.writeFileSync(path.join(outDir, `${po.po}.${format}`), result);
      resolve();
    });
  });
}

const jobs = [];
for (const po of pos) {
  jobs.push(render(po, 'xls'));
  if (withPdf)
    jobs.push(render(po, 'pdf'));
}
Promise.all(jobs).then(() => {
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  process.stdout.write(`ms ${ms.toFixed(1)}\n`);
  require(path.join(moduleDir, 'node_modules', 'carbone', 'lib', 'converter')).exit(() => {
    fs.rmSync(temp, { recursive: true, force: true });
    process.exit(0);
  });
}, (err) => {
  process.stderr.write(`${err.message}\n`);
  process.exit(1);
});
