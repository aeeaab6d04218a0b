import { useEffect, useRef, useState } from "react";
import { Link } from "react-router";
import { AlertNotice, Field, FormDialog, Input, isDesktopShell, openExternal, platformWording, routes, Segmented, useApp } from "../frame";
import { CalendarError, fromFile, NEEDS_DESKTOP } from "./calendar";
import { importedToast } from "./calendarGrid";
import { NOT_STORED, setTimetable, subscribeTimetable, timetableKept } from "./timetable";
import { currentUniversity } from "./universities";

// The import dialog: a subscription link or an .ics file. The link is a secret of the student's:
// it is never shown back, logged or put in a toast, and the field starts empty every time.

export const MAX_ICS_BYTES = 5_242_880;

export function timetableName(): string {
  return currentUniversity().timetable?.name ?? "your university's timetable";
}

type Method = "link" | "file";

export function TimetableImport({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { toast } = useApp();
  const desktop = isDesktopShell();
  const [method, setMethod] = useState<Method>(desktop ? "link" : "file");
  const [link, setLink] = useState("");
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const picker = useRef<HTMLInputElement>(null);
  const name = timetableName();
  const site = currentUniversity().timetable?.url ?? null;

  useEffect(() => {
    if (open) {
      setLink("");
      setProblem(null);
      setMethod(desktop ? "link" : "file");
    }
  }, [open, desktop]);

  const done = (message: string) => {
    toast(timetableKept() ? message : `${message}. ${platformWording(NOT_STORED)}`);
    onClose();
  };

  const subscribe = async () => {
    const trimmed = link.trim();
    if (!/^(?:webcal|https):\/\//i.test(trimmed)) {
      setProblem("Paste a link that starts with webcal:// or https://");
      return;
    }
    setBusy(true);
    setProblem(null);
    try {
      const timetable = await subscribeTimetable(trimmed, currentUniversity().timetable ? `${name} subscription` : "Timetable subscription");
      setLink("");
      done(importedToast(timetable));
    } catch (e) {
      setProblem(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };

  const readFile = async (file: File | undefined) => {
    if (!file) return;
    setProblem(null);
    try {
      if (file.size > MAX_ICS_BYTES) throw new CalendarError("That file is larger than 5 MB. Export one semester at a time.");
      let timetable;
      try {
        timetable = fromFile(await file.text(), file.name);
      } catch (e) {
        if (e instanceof CalendarError && e.message === "That calendar has no events in it") throw new CalendarError(`No events found in that file. Export it again from ${name}.`);
        throw e;
      }
      setTimetable(timetable);
      done(importedToast(timetable));
    } catch (e) {
      setProblem(e instanceof Error ? e.message : String(e));
    } finally {
      if (picker.current) picker.current.value = "";
    }
  };

  const submit = () => {
    if (method === "file") picker.current?.click();
    else void subscribe();
  };

  return (
    <FormDialog
      open={open}
      onClose={onClose}
      title="Import your timetable"
      submitLabel={method === "file" ? "Choose .ics file" : busy ? "Reading timetable" : "Subscribe"}
      onSubmit={submit}
      busy={busy}
      disabled={busy || (method === "link" && (!desktop || link.trim() === ""))}
      footerStart={
        <p className="type-small">
          {platformWording("A subscription link works like a password for your timetable. It is kept on this Mac only.")}{" "}
          <Link to={routes.settings("connections")} onClick={onClose}>
            Open Connections
          </Link>
        </p>
      }
    >
      <Segmented
        label="How to import"
        size="sm"
        value={method}
        options={[
          { value: "link", label: "Subscription link" },
          { value: "file", label: "Upload .ics file" },
        ]}
        onChange={(m) => {
          setMethod(m);
          setProblem(null);
        }}
      />
      {method === "link" ? (
        <>
          <ol className="type-small timetable-steps">
            <li>
              Log in to{" "}
              {site ? (
                <a
                  href={site}
                  onClick={(e) => {
                    e.preventDefault();
                    void openExternal(site).catch(() => {});
                  }}
                >
                  {name}
                </a>
              ) : (
                name
              )}
              .
            </li>
            <li>Choose the option to sync your timetable with a calendar, and copy the link (it starts with webcal:// or https://).</li>
            <li>Paste it here. Tuvora reads it again each time you open the app, so class changes come through.</li>
          </ol>
          {desktop ? (
            <Field label="Calendar link">
              <Input
                type="url"
                value={link}
                placeholder="webcal:// or https:// link"
                autoComplete="off"
                spellCheck={false}
                onChange={(e) => setLink(e.target.value)}
              />
            </Field>
          ) : (
            <p className="type-small">{NEEDS_DESKTOP}</p>
          )}
        </>
      ) : (
        <>
          <p className="type-small">
            {platformWording(`Any .ics export works, from ${name} or any calendar app. It is read on this Mac and not uploaded.`)}
          </p>
          <input
            ref={picker}
            type="file"
            accept=".ics,text/calendar"
            aria-label="Choose .ics file"
            className="sr-only"
            onChange={(e) => void readFile(e.target.files?.[0])}
          />
        </>
      )}
      {problem && <AlertNotice title={problem} />}
    </FormDialog>
  );
}
