// A stand-in for a student's Canvas site and the file host its downloads move to, on one loopback HTTPS
// server (see pki.mjs). The site is the default one, so a fresh home reaches it without settings. The
// API answers only the token given; a file's address on the site redirects to the file host with a
// signed address, as Canvas does, and the file host answers without any token.
import { standIn } from "./pki.mjs";

export const CANVAS_HOST = "canvas.sydney.edu.au";
export const FILE_HOST = "inst-fs-syd-prod.inscloudgate.net";
export const CANVAS_HOSTS = [CANVAS_HOST, FILE_HOST];

const json = (res, status, value, headers = {}) => {
  res.writeHead(status, { "Content-Type": "application/json; charset=utf-8", ...headers });
  res.end(JSON.stringify(value));
};

// `courses`: the list GET /api/v1/courses answers. `files`: id -> { name, type, bytes (a Buffer) }.
// Returns pki.mjs's stand-in (seen, env, close) with the routes' own records beside it.
export async function canvasStandIn({ token, courses = [], files = {} }) {
  return standIn(CANVAS_HOSTS, (req, res) => {
    const url = new URL(req.url, `https://${req.headers.host}`);
    const fileId = (re) => url.pathname.match(re)?.[1];
    if (req.headers.host === FILE_HOST) {
      const file = files[fileId(/^\/files\/(\d+)\/blob$/)];
      if (!file || url.searchParams.get("sig") !== "signed") return json(res, 403, { message: "bad signature" });
      res.writeHead(200, { "Content-Type": file.type, "Content-Length": file.bytes.length });
      return res.end(file.bytes);
    }
    if (url.pathname.startsWith("/api/v1/") && req.headers.authorization !== `Bearer ${token}`) {
      return json(res, 401, { errors: [{ message: "Invalid access token." }] }, { "WWW-Authenticate": "Bearer" });
    }
    if (url.pathname === "/api/v1/courses") {
      // Canvas puts a guard before JSON arrays.
      res.writeHead(200, { "Content-Type": "application/json; charset=utf-8" });
      return res.end(`while(1);${JSON.stringify(courses)}`);
    }
    const metaId = fileId(/^\/api\/v1\/files\/(\d+)$/);
    if (metaId && files[metaId]) {
      const file = files[metaId];
      return json(res, 200, {
        id: Number(metaId),
        display_name: file.name,
        "content-type": file.type,
        size: file.bytes.length,
        locked: false,
        url: `https://${CANVAS_HOST}/files/${metaId}/download?download_frd=1&verifier=v${metaId}`,
      });
    }
    const downloadId = fileId(/^\/files\/(\d+)\/download$/);
    if (downloadId && files[downloadId]) {
      res.writeHead(302, { Location: `https://${FILE_HOST}/files/${downloadId}/blob?sig=signed` });
      return res.end();
    }
    json(res, 404, { errors: [{ message: "The specified resource does not exist." }] });
  });
}
