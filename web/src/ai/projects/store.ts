// Projects on disk: the list in Wemi/projects.json, each project's folder, its files and the files
// added to it. Every path is checked as text here and again by the file plug-in against the notes
// folder's real path.
import { isDesktopShell } from "../../frame";
import { NO_NOTES_FOLDER_MESSAGE, invalidateNoteIndex, isTakenError, joinPath, listFolderTree, notesRoot, sanitiseSegment, type ListedFile } from "../../notes";
import { fs } from "../../shell";
import { confineFolder, keepUnreadableCopy, readOwnFile, writeOwnFile } from "../chats";
import { attachLimits, attachmentKind, type ProjectFolder } from "../turn";
import { fileOpenToAi } from "./closed";
import {
  NAME_CHARS,
  DESCRIPTION_CHARS,
  PROJECTS_DIR,
  PROJECTS_FILE,
  PROJECT_GONE,
  ProjectError,
  cleanInstructions,
  cleanLine,
  knownUnit,
  newProjectId,
  readProjectsText,
  validateProject,
  validateRename,
  writeProjectsText,
  type KnownUnit,
  type Project,
  type ProjectInput,
} from "./model";

export const PROJECTS_DESKTOP_ONLY = "Projects are only available in the Tuvora desktop app";
export const TOO_MANY_NAMES = "Too many files with that name already";
export const NAME_TRIES = 200;
export const WALK_FILES = 1500;
// One limit for a file added to a project and a file attached to a chat.
export const FILE_MB = Math.round(attachLimits.perFileBytes / 1_048_576);

async function projectsRoot(): Promise<string> {
  if (!isDesktopShell()) throw new ProjectError(PROJECTS_DESKTOP_ONLY);
  const root = await notesRoot();
  if (!root) throw new ProjectError(NO_NOTES_FOLDER_MESSAGE);
  return root;
}

async function readList(): Promise<{ projects: Project[]; text: string | null; readable: boolean }> {
  await projectsRoot();
  const text = await readOwnFile(PROJECTS_FILE);
  return { ...readProjectsText(text), text };
}

export async function listProjects(): Promise<Project[]> {
  return (await readList()).projects;
}

// Writes the list; a file that was there but could not be read is kept aside first, so a list of
// one never silently takes the place of projects that were only unreadable for a while.
async function writeList(before: { text: string | null; readable: boolean }, projects: readonly Project[], now: Date): Promise<void> {
  if (!before.readable && before.text !== null) await keepUnreadableCopy(PROJECTS_FILE, before.text, now);
  await writeOwnFile(PROJECTS_FILE, writeProjectsText(projects), { whileIncognito: true });
}

const exists = async (root: string, rel: string) => fs.exists(joinPath(root, rel));

// Makes a folder that was not there: a name taken meanwhile fails as taken, never joins another.
async function makeNewFolder(root: string, rel: string): Promise<boolean> {
  try {
    await fs.mkdir(joinPath(root, rel), { within: root });
    return true;
  } catch (error) {
    if (isTakenError(error) || (await exists(root, rel))) return false;
    throw error;
  }
}

export async function createProject(input: ProjectInput, units: readonly KnownUnit[], now = new Date(), random?: () => Uint8Array): Promise<Project> {
  const root = await projectsRoot();
  const list = await readList();
  const problem = validateProject(input, list.projects, units);
  if (problem) throw new ProjectError(problem);
  const name = cleanLine(input.name, NAME_CHARS);
  let folder: string;
  let unit: string | null;
  let assessmentId: string | null = null;
  const choice = input.folder;
  if (choice.kind === "new") {
    const base = sanitiseSegment(name, "Project");
    await fs.mkdir(joinPath(root, PROJECTS_DIR), { recursive: true, within: root });
    let made: string | null = null;
    for (let n = 1; n <= NAME_TRIES && made === null; n++) {
      const rel = `${PROJECTS_DIR}/${n === 1 ? base : `${base} (${n})`}`;
      if (await makeNewFolder(root, rel)) made = rel;
    }
    if (made === null) throw new ProjectError(TOO_MANY_NAMES);
    folder = made;
    await fs.mkdir(joinPath(root, `${folder}/Knowledge`), { recursive: true, within: root });
    invalidateNoteIndex([folder]);
    unit = knownUnit(units, input.unit ?? null);
  } else if (choice.kind === "unit") {
    folder = confineFolder(choice.unit);
    unit = choice.unit;
    if (!(await exists(root, folder))) {
      const u = units.find((x) => x.code === choice.unit);
      throw new ProjectError(`${u?.label || u?.code || choice.unit} has no folder in your notes yet. Open the unit once to make it.`);
    }
  } else {
    folder = confineFolder(choice.dir);
    unit = knownUnit(units, choice.unit);
    assessmentId = choice.assessmentId ? String(choice.assessmentId).slice(0, 80) : null;
    if (!(await exists(root, folder))) throw new ProjectError("That assessment folder is not in your notes folder any more.");
  }
  const at = now.toISOString();
  const project: Project = {
    id: newProjectId(name, random),
    name,
    description: cleanLine(input.description, DESCRIPTION_CHARS),
    instructions: cleanInstructions(input.instructions),
    folder,
    source: choice.kind,
    unit,
    assessmentId,
    created: at,
    updated: at,
  };
  await writeList(list, [...list.projects, project], now);
  return project;
}

export async function updateProject(id: string, fields: { name: string; description?: string; instructions?: string }, now = new Date()): Promise<Project> {
  const list = await readList();
  const problem = validateRename(id, fields.name, list.projects);
  if (problem) throw new ProjectError(problem);
  let changed: Project | null = null;
  const projects = list.projects.map((p) => {
    if (p.id !== id) return p;
    changed = {
      ...p,
      name: cleanLine(fields.name, NAME_CHARS),
      description: cleanLine(fields.description, DESCRIPTION_CHARS),
      instructions: cleanInstructions(fields.instructions),
      updated: now.toISOString(),
    };
    return changed;
  });
  await writeList(list, projects, now);
  return changed!;
}

// Takes the project off the list; its folder, files and chats stay.
export async function removeProject(id: string, now = new Date()): Promise<void> {
  const list = await readList();
  if (!list.projects.some((p) => p.id === id)) throw new ProjectError(PROJECT_GONE);
  await writeList(
    list,
    list.projects.filter((p) => p.id !== id),
    now,
  );
}

// The project's files, walked to six folders deep and at most 1,500; the assistant's own folders,
// extracted text and anything hidden or linked are left out.
export async function listProjectFiles(folder: string): Promise<ListedFile[]> {
  const root = await projectsRoot();
  const dir = confineFolder(folder);
  return listFolderTree(root, dir, [], {
    maxFiles: WALK_FILES,
    skip: (name, isDirectory) => name.startsWith("_") || (isDirectory && name === "Wemi"),
  });
}

// "<stem>.<ext>" split as a new file's name keeps them: the extension only when it is 1 to 10
// letters or digits (lower-cased), the stem made safe.
export function newFileParts(name: string): { stem: string; ext: string } {
  const last = String(name ?? "").split(/[/\\]/).pop() ?? "";
  const dot = last.lastIndexOf(".");
  const ext = dot > 0 && /^[A-Za-z0-9]{1,10}$/.test(last.slice(dot + 1)) ? last.slice(dot + 1).toLowerCase() : "";
  return { stem: sanitiseSegment(ext ? last.slice(0, dot) : last, "file"), ext };
}

export const numberedName = (stem: string, ext: string, n: number) => `${n === 1 ? stem : `${stem} (${n})`}${ext ? `.${ext}` : ""}`;

// Creates a file in `folder` under the first free name; a name taken between the look and the
// write moves on to the next. Answers the new file's notes path.
export async function writeUniqueFile(folder: string, name: string, bytes: Uint8Array): Promise<string> {
  const root = await projectsRoot();
  const dir = confineFolder(folder);
  const { stem, ext } = newFileParts(name);
  await fs.mkdir(joinPath(root, dir), { recursive: true, within: root });
  for (let n = 1; n <= NAME_TRIES; n++) {
    const rel = `${dir}/${numberedName(stem, ext, n)}`;
    try {
      await fs.writeFile(joinPath(root, rel), bytes, { within: root, createNew: true });
    } catch (error) {
      if (isTakenError(error) || (await exists(root, rel))) continue;
      throw error;
    }
    invalidateNoteIndex([rel]);
    return rel;
  }
  throw new ProjectError(TOO_MANY_NAMES);
}

// Why a file cannot be added to a project, or null.
export function refuseProjectFile(file: { name: string; size: number; type?: string | null }): string | null {
  if (!attachmentKind(file.name, file.type)) return `${file.name} is not a kind of file Wemi can read. PDF, Word, PowerPoint, Excel, CSV, text, markdown and pictures are.`;
  if (file.size > attachLimits.perFileBytes) return `${file.name} is larger than ${FILE_MB} MB.`;
  return null;
}

// Copies a file into the project's Knowledge folder under a name of its own.
export async function addProjectFile(folder: string, file: { name: string; bytes: Uint8Array; type?: string | null }): Promise<string> {
  const refused = refuseProjectFile({ name: file.name, size: file.bytes.length, type: file.type });
  if (refused) throw new ProjectError(refused);
  return writeUniqueFile(`${confineFolder(folder)}/Knowledge`, file.name, file.bytes);
}

// The folder the model's project tools read: a project's own files as listed above, any other
// folder (an assessment workspace scoped from its page) as the given listing has it. Files inside
// assignment folders that the AI-use policy closes are kept from Wemi unless the given folder
// brings its own check.
export function projectFolderService(workspaces: ProjectFolder): ProjectFolder {
  return {
    allowed: fileOpenToAi,
    ...workspaces,
    async list(dir: string) {
      const known = (await listProjects().catch(() => [])).some((p) => p.folder === dir);
      if (!known) return workspaces.list(dir);
      return (await listProjectFiles(dir)).map((f) => ({
        path: f.rel,
        kind: f.kind,
        size: f.size,
        modified: f.mtime !== null && Number.isFinite(f.mtime) ? new Date(f.mtime).toISOString() : null,
      }));
    },
  };
}
