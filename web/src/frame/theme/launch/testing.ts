// Test helpers of the launch animation: its pictures drawn without a canvas, and its plan.
import { placeMark } from "./mark";
import { BOX_H, BOX_W, insideTriangle, MARK_HEIGHT, planScene, type AlphaPicture, type Tri } from "./scene";

// Pictures drawn without a canvas: a pixel is opaque when its centre lies in one of the shapes.
export function picture(pr: number, covers: (x: number, y: number) => boolean): AlphaPicture {
  const width = BOX_W * pr;
  const height = BOX_H * pr;
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) if (covers((x + 0.5) / pr, (y + 0.5) / pr)) data[(y * width + x) * 4 + 3] = 255;
  return { width, height, data };
}

export const markPicture = (pr: number) => {
  const tris = placeMark(BOX_W / 2, BOX_H / 2, MARK_HEIGHT).map(([a, b, c]) => [...a, ...b, ...c] as Tri);
  return picture(pr, (x, y) => tris.some((t) => insideTriangle(t, x, y)));
};
// Stands in for the word mark: a 200 × 46 px block on the centre line.
export const wordPicture = (pr: number) => picture(pr, (x, y) => x >= 80 && x < 280 && y >= 97 && y < 143);

// A scene plan over those pictures, as the scene builder would make it.
export const testPlan = (pr = 1, size = { width: 1280, height: 800 }, seed?: number) =>
  planScene({ ...size, pr, dark: false, word: wordPicture(pr), mark: markPicture(pr), seed });
