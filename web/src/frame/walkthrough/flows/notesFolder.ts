import { FOREVER, type Flow } from "../model";
import { button, tuvoraWindow } from "./parts";

// On this platform the notes folder is a folder on this computer, chosen in the desktop's own file
// chooser; a sync app the student already runs may keep it in step with other devices.
export const notesFolder: Flow = {
  id: "notes-folder",
  title: "How to choose your Tuvora notes folder and keep it where your files sync",
  end: 24,
  chapters: [
    { at: 0, still: 2.4, caption: "Tuvora keeps your notes as files in one folder. Choose where it lives." },
    { at: 3.6, still: 5.6, caption: "Pick Documents to keep your notes in a folder on this computer." },
    { at: 6.4, still: 9.8, caption: "Choose folder opens the file chooser. Pick Documents in the sidebar." },
    { at: 10.6, still: 13.6, caption: "Make a new folder called Tuvora and choose Select." },
    { at: 15.4, still: 17.6, caption: "Tuvora writes your notes there as files, and your sync app, if you use one, copies them." },
    { at: 19.6, still: 22, caption: "Using a sync app? Pick a folder it keeps instead. A personal account is safer than a uni one." },
  ],
  cursor: [
    { t: 0, target: [760, 540], d: 0 },
    { t: 4.7, target: "opt-docs:0.3,0.5", d: 1.2 },
    { t: 7.3, target: "choose", d: 1.1 },
    { t: 9.1, target: "side-docs", d: 1.2 },
    { t: 11.3, target: "newfolder", d: 1 },
    { t: 14.1, target: "select", d: 1.1 },
    { t: 21, target: "opt-sync:0.3,0.5", d: 1.4 },
  ],
  clicks: [4.8, 7.4, 9.2, 11.4, 14.2],
  rings: [
    { from: 0.8, to: 3.2, target: "options" },
    { from: 16, to: 19.2, target: "lines" },
    { from: 20.4, to: 23.4, target: "opt-sync" },
  ],
  cam: [
    { t: 0, scale: 1, target: "center", d: 0 },
    { t: 4.4, scale: 1.25, target: "options", d: 1.2 },
    { t: 7, scale: 1, target: "center", d: 1 },
    { t: 11.8, scale: 1.3, target: "namepop", d: 1 },
    { t: 14.4, scale: 1, target: "center", d: 0.8 },
  ],
  flags: {
    "tv.wt-on": [[0, FOREVER]],
    "opt-docs.wt-sel": [[4.9, FOREVER]],
    "chooser.wt-on": [[7.6, 14.5]],
    "side-docs.wt-sel": [[9.3, FOREVER]],
    "home-list.wt-off": [[9.3, FOREVER]],
    "docs-list.wt-on": [[9.3, FOREVER]],
    "namepop.wt-on": [[11.5, 12.9]],
    "row-tuvora.wt-on": [[12.9, FOREVER]],
    "picked.wt-on": [[14.5, FOREVER]],
  },
  scroll: {},
  type: () => [
    { t: 11.8, part: "newname", text: "Tuvora", rate: 9 },
    { t: 12.9, part: "crumb", text: "Home › Documents › Tuvora", rate: 0 },
    { t: 9.3, part: "crumb", text: "Home › Documents", rate: 0 },
  ],
  keys: [{ t: 12.6, label: "Enter" }],
  scene: () => {
    const card = `<div class="wt-card" data-k="tvcard"><div class="wt-h2">Where your notes live</div>
  <div class="wt-options" data-k="options">
    <div class="wt-option" data-k="opt-docs"><b>Documents</b><span class="wt-chip">Recommended</span><div class="wt-small">A folder on this computer</div></div>
    <div class="wt-option" data-k="opt-sync"><b>A synced folder</b><div class="wt-small">One your sync app already keeps</div></div>
  </div>
  <div class="wt-actions">${button("choose", "Choose folder", true)}<span class="wt-small wt-later" data-k="picked">~/Documents/Tuvora</span></div>
  <div class="wt-lines" data-k="lines"><div class="wt-small">Tuvora writes your notes here as plain files.</div>
    <div class="wt-small">A sync app you use can copy them to your other devices.</div><div class="wt-small">Tuvora's own server never stores them.</div></div></div>`;
    const side = ["Recent", "Home", "Documents", "Desktop", "Downloads", "Other Locations"]
      .map((name) => `<div class="wt-side-item"${name === "Documents" ? ' data-k="side-docs"' : ""}>${name}</div>`)
      .join("");
    const chooser = `<div class="wt-win wt-chooser wt-later" data-k="chooser" style="left:150px;top:110px;width:660px;height:420px">
  <div class="wt-gtk-head"><span class="wt-btn">Cancel</span><b>Choose your notes folder</b><span class="wt-btn wt-primary" data-k="select">Select</span></div>
  <div class="wt-gtk-body"><div class="wt-side">${side}</div>
    <div class="wt-gtk-main"><div class="wt-gtk-path"><span class="wt-crumb" data-k="crumb">Home</span><span class="wt-btn wt-icon" data-k="newfolder" title="Create Folder">+</span></div>
      <div class="wt-pop wt-later" data-k="namepop"><label class="wt-label">Folder Name</label><div class="wt-field" data-k="newname"></div><span class="wt-btn wt-primary">Create</span></div>
      <div class="wt-list" data-k="home-list"><div class="wt-row">Desktop</div><div class="wt-row">Documents</div><div class="wt-row">Downloads</div><div class="wt-row">Music</div></div>
      <div class="wt-list wt-later" data-k="docs-list"><div class="wt-row wt-sel wt-later" data-k="row-tuvora">Tuvora</div><div class="wt-row">Course outlines</div><div class="wt-row">Receipts</div></div>
    </div></div></div>`;
    return tuvoraWindow({ left: 180, top: 40, width: 600, height: 520 }, 4, "notes folder", card) + chooser;
  },
};
