import { useId, useRef, useState, type FormEvent } from "react";
import { Button, Field, Input } from "../ui";
import { setAccountUniversity, accountUniversity } from "./api";
import { universityNameProblem } from "./model";

// The university picked in this visit. Universities outside the registry are named by the student.
export interface Picked {
  id: "other";
  name: string;
}

export interface UniversityPickerProps {
  picked: Picked | null;
  onPicked: (picked: Picked) => void;
  onSaving: (saving: boolean) => void;
  // Where focus goes once a pick is made, so that Return reaches the step's button.
  onDone: () => void;
}

// Which university: the list of universities Tuvora knows is not part of this build, so the
// student names theirs; the name goes to the signed-in account, when there is one.
export function UniversityPicker({ picked, onPicked, onSaving, onDone }: UniversityPickerProps) {
  const [listOpen, setListOpen] = useState(false);
  const [choice, setChoice] = useState("");
  const [name, setName] = useState(picked?.name ?? "");
  const [problem, setProblem] = useState<string | null>(null);
  const [accountProblem, setAccountProblem] = useState<string | null>(null);
  const list = useRef<HTMLSelectElement>(null);
  const listId = useId();

  const openList = () => {
    setListOpen(true);
    queueMicrotask(() => list.current?.focus());
  };

  const use = async (e: FormEvent) => {
    e.preventDefault();
    if ((choice || (picked ? "other" : "")) !== "other") {
      setProblem("Choose your university.");
      return;
    }
    const wrong = universityNameProblem(name);
    setProblem(wrong);
    if (wrong) return;
    const typed = name.trim();
    setAccountProblem(null);
    onSaving(true);
    try {
      const account = await accountUniversity().catch(() => null);
      if (account?.signedIn && account.other !== typed) {
        await setAccountUniversity(typed).catch((err: unknown) => {
          setAccountProblem(`Your account still has its old university. ${accountFailureTitle(err)}`);
        });
      }
      onPicked({ id: "other", name: typed });
      onDone();
    } finally {
      onSaving(false);
    }
  };

  return (
    <div className="setup-university">
      {!listOpen && !picked && (
        <Button variant="outline" onClick={openList}>
          My university isn't here
        </Button>
      )}
      {(listOpen || picked) && (
        <form className="setup-university-form" onSubmit={(e) => void use(e)} noValidate>
          <label className="field" htmlFor={listId}>
            <span className="type-label field-label">Another university</span>
            <select
              id={listId}
              ref={list}
              className="input"
              value={picked && choice === "" ? "other" : choice}
              onChange={(e) => {
                setChoice(e.target.value);
                setProblem(null);
              }}
            >
              <option value="" disabled>
                Choose your university
              </option>
              <option value="other">Other</option>
            </select>
          </label>
          {(choice === "other" || (picked && choice === "")) && (
            <div className="setup-university-other">
              <Field label="Which university?" error={problem}>
                <Input
                  name="university-other"
                  autoFocus={choice === "other"}
                  value={name}
                  onChange={(e) => {
                    setName(e.target.value);
                    setProblem(null);
                    if (choice === "") setChoice("other");
                  }}
                  autoComplete="off"
                />
              </Field>
              <Button type="submit" variant="outline" size="sm">
                Use this
              </Button>
            </div>
          )}
          {choice === "" && !picked && problem && <p className="type-small field-error">{problem}</p>}
        </form>
      )}
      {picked && (
        <p className="type-small setup-university-note">
          Tuvora cannot read your university's learning site yet, so you add your units yourself in the next step. Your timetable link and your notes
          work the same as anywhere.
        </p>
      )}
      {accountProblem && (
        <p className="type-small field-error" role="alert">
          {accountProblem}
        </p>
      )}
    </div>
  );
}

const ACCOUNT_TITLES: Record<string, string> = {
  "account:offline": "Tuvora couldn't reach the account service.",
  "account:not_signed_in": "You're not signed in.",
  "account:rate_limited": "Too many tries. Wait a minute and try again.",
  "account:bad_university": "The account service can't take that name.",
};

function accountFailureTitle(err: unknown): string {
  const text = err instanceof Error ? err.message : String(err);
  return ACCOUNT_TITLES[text] ?? "The account service didn't take the change.";
}
