// A stand-in for a student's Canvas site and the file host its downloads move to, over one loopback
// HTTPS server from pki.mjs.
//
//   const canvas = canvasServer({ token: TOKEN, courses: [{ id: 101, name: "Cell Biology" }],
//                                 files: { 5501: { name: "Week 1.pdf", type: "application/pdf", bytes } } });
//   const host = await standInFor({ canvas });       // or: await canvasStandIn({ ... })
//
// The site is the default one (CANVAS_HOST), so a fresh home reaches it without settings. API routes
// under /api/v1/ answer 401 to any token but `token`; GET /api/v1/courses answers `courses` behind
// Canvas's "while(1);" guard, GET /api/v1/files/{id} a file's metadata. A file's address on the site
// redirects, as Canvas does, to FILE_HOST with a signed address, which serves the bytes without any
// token. Each request is recorded by the stand-in (`host.seen`).
import { standInFor } from "./pki.mjs";

export const CANVAS_HOST = "canvas.sydney.edu.au";
export const FILE_HOST = "inst-fs-syd-prod.inscloudgate.net";

function json(res, status, body, headers = {}) {
  res.writeHead(status, { "Content-Type": "application/json; charset=utf-8", ...headers });
  res.end(JSON.stringify(body));
}

export function canvasServer({ token, courses = [], files = {} } = {}) {
  const api = {
    "/api/v1/courses": () => [200, courses, "while(1);"],
  };
  const metadata = (id) => {
    const file = files[id];
    return {
      id: Number(id),
      display_name: file.name,
      "content-type": file.type,
      size: file.bytes.length,
      locked: false,
      url: `https://${CANVAS_HOST}/files/${id}/download?download_frd=1&verifier=v${id}`,
    };
  };

  return {
    hosts: [CANVAS_HOST, FILE_HOST],
    handle(req, res) {
      const host = (req.headers.host ?? "").replace(/:\d+$/, "");
      const url = new URL(req.url, `https://${host}`);
      const match = (re) => url.pathname.match(re)?.[1];
      if (host === FILE_HOST) {
        const file = files[match(/^\/files\/(\d+)\/blob$/)];
        if (!file || url.searchParams.get("sig") !== "signed") return json(res, 403, { message: "bad signature" }), true;
        res.writeHead(200, { "Content-Type": file.type, "Content-Length": file.bytes.length });
        res.end(file.bytes);
        return true;
      }
      if (host !== CANVAS_HOST) return false;
      if (url.pathname.startsWith("/api/v1/") && req.headers.authorization !== `Bearer ${token}`) {
        return json(res, 401, { errors: [{ message: "Invalid access token." }] }, { "WWW-Authenticate": "Bearer" }), true;
      }
      if (api[url.pathname]) {
        const [status, body, guard = ""] = api[url.pathname]();
        res.writeHead(status, { "Content-Type": "application/json; charset=utf-8" });
        res.end(guard + JSON.stringify(body));
        return true;
      }
      const metaId = match(/^\/api\/v1\/files\/(\d+)$/);
      if (metaId && files[metaId]) return json(res, 200, metadata(metaId)), true;
      const downloadId = match(/^\/files\/(\d+)\/download$/);
      if (downloadId && files[downloadId]) {
        res.writeHead(302, { Location: `https://${FILE_HOST}/files/${downloadId}/blob?sig=signed` });
        res.end();
        return true;
      }
      json(res, 404, { errors: [{ message: "The specified resource does not exist." }] });
      return true;
    },
  };
}

// A stand-in for the Canvas site alone; the part is at `.canvas`.
export function canvasStandIn(options) {
  return standInFor({ canvas: canvasServer(options) });
}
