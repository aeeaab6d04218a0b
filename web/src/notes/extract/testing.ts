// Test helpers of extraction: real documents made at test time, and decks built part by part.
import { execFileSync } from "node:child_process";
import * as nodeFs from "node:fs";
import * as os from "node:os";
import * as nodePath from "node:path";
import { strToU8, zipSync } from "fflate";

const SUPPORT = nodePath.resolve(__dirname, "../../../../tests/support");
let made: Record<string, Uint8Array> | null = null;

// notes.docx, deck.pptx and book.xlsx from LibreOffice, and text.pdf (3 pages) and scan.pdf (a
// picture, no text layer); made once per test process.
export function officeFixtures(): Record<string, Uint8Array> {
  if (made) return made;
  const dir = nodeFs.mkdtempSync(nodePath.join(os.tmpdir(), "tuvora-docs-"));
  try {
    execFileSync(nodePath.join(SUPPORT, "make-office"), [dir], { stdio: "inherit" });
    execFileSync(nodePath.join(SUPPORT, "make-pdfs"), [dir, "3"], { stdio: "inherit" });
    made = Object.fromEntries(nodeFs.readdirSync(dir).map((n) => [n, new Uint8Array(nodeFs.readFileSync(nodePath.join(dir, n)))]));
    return made;
  } finally {
    nodeFs.rmSync(dir, { recursive: true, force: true });
  }
}

// Converts text files with LibreOffice, one run for all of them: `sources` maps a file name (whose
// extension tells LibreOffice what it is) to its content; the answer maps each output name to its bytes.
export function officeConvert(sources: Record<string, string | Uint8Array>, target: string): Record<string, Uint8Array> {
  const dir = nodeFs.mkdtempSync(nodePath.join(os.tmpdir(), "tuvora-convert-"));
  try {
    const inputs = Object.entries(sources).map(([name, text]) => {
      nodeFs.writeFileSync(nodePath.join(dir, name), text);
      return nodePath.join(dir, name);
    });
    execFileSync("soffice", ["--headless", "--norestore", "--nolockcheck", `-env:UserInstallation=file://${dir}/profile`, "--convert-to", target, "--outdir", `${dir}/out`, ...inputs], {
      env: { PATH: process.env.PATH, HOME: dir, TMPDIR: dir, LANG: "C.UTF-8", SAL_USE_VCLPLUGIN: "svp" },
      stdio: "ignore",
    });
    const out = nodePath.join(dir, "out");
    return Object.fromEntries(nodeFs.readdirSync(out).map((n) => [n, new Uint8Array(nodeFs.readFileSync(nodePath.join(out, n)))]));
  } finally {
    nodeFs.rmSync(dir, { recursive: true, force: true });
  }
}

// The smallest real PNG: one grey pixel.
export const TINY_PNG = new Uint8Array(
  atob("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGNoAAAAggCBd81ytgAAAABJRU5ErkJggg==")
    .split("")
    .map((c) => c.charCodeAt(0)),
);

const NS = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"';

// A deck of `slides` slides, each with a title and one picture; `bigOnSlide` puts a 5 MB picture
// before that slide's own.
export function pictureDeck(slides: number, { bigOnSlide }: { bigOnSlide?: number } = {}): Uint8Array {
  const parts: Record<string, Uint8Array> = {
    "[Content_Types].xml": strToU8('<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>'),
    "ppt/presentation.xml": strToU8(`<p:presentation ${NS}/>`),
    "ppt/media/big.png": (() => {
      const big = new Uint8Array(5 * 1_048_576);
      big.set(TINY_PNG);
      return big;
    })(),
  };
  for (let n = 1; n <= slides; n++) {
    const big = n === bigOnSlide;
    const blips = `${big ? '<p:pic><a:blip r:embed="rIdBig"/></p:pic>' : ""}<p:pic><a:blip r:embed="rId2"/></p:pic>`;
    parts[`ppt/slides/slide${n}.xml`] = strToU8(
      `<p:sld ${NS}><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>Slide &amp; title ${n}</a:t></a:r></a:p><a:p><a:r><a:t>Point</a:t></a:r><a:r><a:t> one</a:t></a:r></a:p></p:txBody></p:sp>${blips}</p:spTree></p:cSld></p:sld>`,
    );
    parts[`ppt/slides/_rels/slide${n}.xml.rels`] = strToU8(
      `<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId2" Type="image" Target="../media/image${n}.png"/>${big ? '<Relationship Id="rIdBig" Type="image" Target="/ppt/media/big.png"/>' : ""}<Relationship Id="rId9" Type="hyperlink" Target="https://example.org" TargetMode="External"/></Relationships>`,
    );
    parts[`ppt/media/image${n}.png`] = TINY_PNG;
  }
  return zipSync(parts, { level: 1 });
}
