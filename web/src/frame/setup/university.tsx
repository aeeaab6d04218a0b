import { Check } from "lucide-react";
import { useId, useRef, useState, type FormEvent } from "react";
import { accountServices, courseServices, type UniversityListing } from "../data";
import { CANVAS_BASE_EVENT, setSetting } from "../settingsStore";
import { Button, Field, Input } from "../ui";
import { universityNameProblem } from "./model";

// The university picked in this visit: a registry id, with the name the student typed for "other".
export interface Picked {
  id: string;
  name: string;
}

export interface UniversityPickerProps {
  picked: Picked | null;
  onPicked: (picked: Picked) => void;
  onSaving: (saving: boolean) => void;
  // Where focus goes once a pick is made, so that Return reaches the step's button.
  onDone: () => void;
  // Why the signed-in account kept its old university (null once a pick goes through). The owner
  // shows it: a pick gives the picker a new key, so state of its own would be lost with it.
  onAccountProblem: (problem: string | null) => void;
}

function joinNames(names: readonly string[]): string {
  if (names.length <= 1) return names[0] ?? "";
  return `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}`;
}

// What the pick means for the next steps.
function pickNote(picked: Picked, list: readonly UniversityListing[]): string {
  const entry = list.find((u) => u.id === picked.id);
  if (entry?.canvasHost) {
    const names = list.filter((u) => u.timetableSteps).map((u) => u.short);
    return `Tuvora connects to your Canvas there. Timetable steps and term weeks are written for ${joinNames(names)} so far.`;
  }
  const whose = !entry || entry.id === "other" ? "your university's" : `${entry.short}'s`;
  return `Tuvora cannot read ${whose} learning site yet, so you add your units yourself in the next step. Your timetable link and your notes work the same as anywhere.`;
}

// Which university: cards for the universities Tuvora has both a Canvas site and timetable steps
// for, a list of the others, and a typed name for one that is not in the registry.
export function UniversityPicker({ picked, onPicked, onSaving, onDone, onAccountProblem }: UniversityPickerProps) {
  const list = courseServices().universities();
  const featured = list.filter((u) => u.canvasHost && u.timetableSteps);
  const remaining = list.filter((u) => !featured.includes(u));
  const pickedFeatured = picked !== null && featured.some((u) => u.id === picked.id);
  const [listOpen, setListOpen] = useState(false);
  const [choice, setChoice] = useState("");
  const [name, setName] = useState(picked?.id === "other" ? picked.name : "");
  const [problem, setProblem] = useState<string | null>(null);
  const listBox = useRef<HTMLSelectElement>(null);
  const listId = useId();
  const shownChoice = choice !== "" ? choice : picked && !pickedFeatured ? picked.id : "";
  const showList = listOpen || (picked !== null && !pickedFeatured);

  const openList = () => {
    setListOpen(true);
    queueMicrotask(() => listBox.current?.focus());
  };

  // Canvas sites are set here; the account follows when it names another university.
  const apply = async (entry: UniversityListing, typed: string | null) => {
    onAccountProblem(null);
    onSaving(true);
    try {
      if (entry.canvasHost) {
        await setSetting("canvasBaseUrl", `https://${entry.canvasHost}`)
          .then(() => window.dispatchEvent(new Event(CANVAS_BASE_EVENT)))
          .catch(() => {});
      } else {
        courseServices().setUniversity(entry.id, typed);
      }
      const account = await accountServices()
        .university()
        .catch(() => null);
      if (account?.signedIn && (account.university !== entry.id || (typed !== null && account.other !== typed))) {
        const changed = await accountServices().setUniversity(entry.id, typed);
        if (!changed.ok) onAccountProblem(`Your account still has its old university. ${changed.message}`);
      }
      onPicked({ id: entry.id, name: typed ?? entry.name });
      onDone();
    } finally {
      onSaving(false);
    }
  };

  const pickListed = (id: string) => {
    setChoice(id);
    setProblem(null);
    const entry = list.find((u) => u.id === id);
    if (entry && id !== "other") void apply(entry, null);
  };

  const use = async (e: FormEvent) => {
    e.preventDefault();
    if (shownChoice !== "other") {
      setProblem("Choose your university.");
      return;
    }
    const wrong = universityNameProblem(name);
    setProblem(wrong);
    if (wrong) return;
    await apply(list.find((u) => u.id === "other")!, name.trim());
  };

  return (
    <div className="setup-university">
      {featured.length > 0 && (
        <div role="radiogroup" aria-label="Your university" className="setup-university-cards">
          {featured.map((u) => {
            const on = picked?.id === u.id;
            return (
              <button
                key={u.id}
                type="button"
                role="radio"
                aria-checked={on}
                className="setup-university-card"
                onClick={() => {
                  setChoice("");
                  setListOpen(false);
                  void apply(u, null);
                }}
              >
                <span className="type-body-strong">{u.short}</span>
                <span className="type-small setup-university-full">{u.name}</span>
                {on && <Check size={16} aria-hidden="true" className="setup-university-check" />}
              </button>
            );
          })}
        </div>
      )}
      {!showList && (
        <Button variant="outline" onClick={openList}>
          My university isn't here
        </Button>
      )}
      {showList && (
        <form className="setup-university-form" onSubmit={(e) => void use(e)} noValidate>
          <label className="field" htmlFor={listId}>
            <span className="type-label field-label">Another university</span>
            <select id={listId} ref={listBox} className="input" value={shownChoice} onChange={(e) => pickListed(e.target.value)}>
              <option value="" disabled>
                Choose your university
              </option>
              {remaining.map((u) => (
                <option key={u.id} value={u.id}>
                  {u.name}
                </option>
              ))}
            </select>
          </label>
          {shownChoice === "other" && (
            <div className="setup-university-other">
              <Field label="Which university?" error={problem}>
                <Input
                  name="university-other"
                  autoFocus={choice === "other"}
                  value={name}
                  onChange={(e) => {
                    setName(e.target.value);
                    setProblem(null);
                  }}
                  autoComplete="off"
                />
              </Field>
              <Button type="submit" variant="outline" size="sm">
                Use this
              </Button>
            </div>
          )}
          {shownChoice === "" && problem && <p className="type-small field-error">{problem}</p>}
        </form>
      )}
      {picked && <p className="type-small setup-university-note">{pickNote(picked, list)}</p>}
    </div>
  );
}
