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
//
// `routes` adds API answers by path ("/api/v1/users/self"): a value, or a function of the request's
// URL answering a value or {status, body, link}. A list answered with `paged(items)` is served a
// page at a time by `page` and `per_page`, with a `Link` header naming the next page as Canvas does.
// `sites` lists further Canvas host names the stand-in answers as the same site; `delay` holds each
// API answer back that many milliseconds. `feeds` serves calendar files by path without a token, as
// Canvas serves each student's calendar feed ("/feeds/calendars/user_….ics": the .ics text).
// `semester()` builds the routes of a six-unit semester.
import { standInFor } from "./pki.mjs";

export const CANVAS_HOST = "canvas.sydney.edu.au";
export const FILE_HOST = "inst-fs-syd-prod.inscloudgate.net";

function json(res, status, body, headers = {}) {
  res.writeHead(status, { "Content-Type": "application/json; charset=utf-8", ...headers });
  res.end(JSON.stringify(body));
}

const PAGED = Symbol("paged");
export const paged = (items) => ({ [PAGED]: items });

function answerOf(route, url, host) {
  const value = typeof route === "function" ? route(url) : route;
  if (value && value[PAGED]) {
    const items = value[PAGED];
    const size = Math.max(1, Number(url.searchParams.get("per_page") ?? 10));
    const page = Math.max(1, Number(url.searchParams.get("page") ?? 1));
    const next = new URL(url);
    next.searchParams.set("page", String(page + 1));
    const link = page * size < items.length ? `<https://${host}${next.pathname}${next.search}>; rel="next"` : null;
    return { status: 200, body: items.slice((page - 1) * size, page * size), link };
  }
  if (value && typeof value === "object" && !Array.isArray(value) && typeof value.status === "number") return value;
  return { status: 200, body: value };
}

export function canvasServer({ token, courses = [], files = {}, routes = {}, sites = [], delay = 0, feeds = {} } = {}) {
  const api = {
    "/api/v1/courses": () => [200, courses, "while(1);"],
  };
  const siteHosts = [CANVAS_HOST, ...sites];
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
    hosts: [...siteHosts, FILE_HOST],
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
      if (!siteHosts.includes(host)) return false;
      if (feeds[url.pathname] !== undefined) {
        res.writeHead(200, { "Content-Type": "text/calendar; charset=utf-8" });
        res.end(feeds[url.pathname]);
        return true;
      }
      if (url.pathname.startsWith("/api/v1/") && req.headers.authorization !== `Bearer ${token}`) {
        return json(res, 401, { errors: [{ message: "Invalid access token." }] }, { "WWW-Authenticate": "Bearer" }), true;
      }
      if (routes[url.pathname] !== undefined) {
        const { status, body, link } = answerOf(routes[url.pathname], url, host);
        const send = () => json(res, status, body, link ? { Link: link } : {});
        if (delay > 0) setTimeout(send, delay);
        else send();
        return true;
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

// A six-unit semester around `now`: the student, six current courses, their assignment groups with
// open, graded and unpublished work, one week's module with a file and a page, the page, a rubric
// and the student's submission, announcements and one conversation with its messages. `release()`
// puts a mark on the first unit's report, as Canvas does when a mark is released.
export function semester(now = new Date()) {
  const day = (n) => new Date(now.getTime() + n * 86_400_000).toISOString();
  const term = { id: 7, name: "Semester 2", start_at: day(-40), end_at: day(50) };
  const units = [
    [101, "BIOL1001", "Cell Biology"],
    [102, "STAT1021", "Statistics"],
    [103, "CHEM1011", "Chemistry A"],
    [104, "PHYS1001", "Physics"],
    [105, "MATH1021", "Calculus"],
    [106, "PSYC1001", "Psychology"],
  ];
  const courses = units.map(([id, code, name]) => ({
    id,
    name: `${code} ${name} (S2 ${now.getFullYear()})`,
    course_code: code,
    term,
    apply_assignment_group_weights: true,
    enrollments: [{ type: "student", computed_current_score: 70 + (id % 10) }],
  }));
  const routes = {
    "/api/v1/users/self": { id: 1, name: "Mia Chen", short_name: "Mia" },
    "/api/v1/courses": paged(courses),
    "/api/v1/conversations": [
      { id: 9001, subject: "Lab swap", last_message: "Can we swap labs?", last_message_at: day(-1), workflow_state: "unread", participants: [{ id: 2, name: "Sam" }], audience: [2], context_code: "course_101" },
    ],
    "/api/v1/conversations/9001": {
      id: 9001,
      subject: "Lab swap",
      context_code: "course_101",
      participants: [{ id: 1, name: "Mia Chen" }, { id: 2, name: "Sam" }],
      messages: [
        { id: 2, created_at: day(-1), author_id: 2, body: "<p>Can we swap labs?</p><p>Thursday suits me better.</p>", attachments: [{ display_name: "lab-times.pdf" }] },
        { id: 1, created_at: day(-2), author_id: 1, body: "Which lab are you in?", attachments: [] },
      ],
    },
  };
  let released = false;
  let deadlines = 0;
  for (const [id] of units) {
    const groups = [
      {
        id: id * 10,
        name: "Assignments",
        group_weight: 60,
        assignments: [
          { id: id * 100 + 1, name: "Report", due_at: day(10), points_possible: 20, published: true, html_url: `https://${CANVAS_HOST}/courses/${id}/assignments/${id * 100 + 1}`, submission: {} },
          { id: id * 100 + 2, name: "Quiz", due_at: day(-5), points_possible: 20, published: true, submission: { workflow_state: "graded", score: 17.5 } },
          { id: id * 100 + 3, name: "Draft", due_at: day(20), published: false },
        ],
      },
      { id: id * 10 + 1, name: "Exam", group_weight: 40, assignments: [{ id: id * 100 + 4, name: "Final exam", due_at: day(45), points_possible: 100 }] },
    ];
    deadlines += 3;
    routes[`/api/v1/courses/${id}/assignment_groups`] = () =>
      paged(
        released && id === units[0][0]
          ? groups.map((g, i) => (i === 0 ? { ...g, assignments: g.assignments.map((a, j) => (j === 0 ? { ...a, submission: { workflow_state: "graded", score: 18 } } : a)) } : g))
          : groups,
      );
    routes[`/api/v1/courses/${id}/modules`] = paged([
      { id: id * 10, name: "Week 1", items: [{ id: 1, type: "File", title: "Week 1 slides", content_id: id * 1000 + 1 }, { id: 2, type: "Page", title: "Welcome", page_url: "welcome" }] },
    ]);
    routes[`/api/v1/courses/${id}/pages/welcome`] = { url: "welcome", body: `<p>Start with <a href="/courses/${id}/files/${id * 1000 + 1}">the slides</a>.</p>` };
    routes[`/api/v1/courses/${id}/assignments/${id * 100 + 1}`] = {
      id: id * 100 + 1,
      name: "Report",
      points_possible: 20,
      rubric: [{ id: "c1", description: "Argument", points: 10, ratings: [{ id: "r1", description: "Strong", points: 10 }] }],
      rubric_settings: { id: 5, title: "Report rubric", points_possible: 10 },
    };
    routes[`/api/v1/courses/${id}/assignments/${id * 100 + 1}/submissions/self`] = { workflow_state: "unsubmitted", submission_comments: [] };
  }
  routes["/api/v1/announcements"] = (url) => {
    const course = (url.searchParams.get("context_codes[]") ?? "").replace("course_", "");
    return [{ id: 1, title: `Welcome to ${course}`, posted_at: day(-2), message: "<p>Hello</p>" }];
  };
  // Each unit's week-1 slides, as files of the stand-in (pass them as `files`).
  const files = Object.fromEntries(units.map(([id, code]) => [id * 1000 + 1, { name: `${code} Week 1 slides.pdf`, type: "application/pdf", bytes: Buffer.from(`%PDF-1.7\n${code}\n`) }]));
  const release = () => {
    released = true;
  };
  return { routes, files, units: units.map(([, code]) => code), deadlines, release };
}
