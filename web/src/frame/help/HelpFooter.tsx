import { useState } from "react";
import "./help.css";
import { copyText } from "../links";
import { platformWording } from "../platform";
import { DOWNLOAD_PAGE, SUPPORT_EMAIL } from "../update";
import { Button, cx } from "../ui";
import { copyHelpDetails } from "./model";

// Under a screen that crashed: how to reinstall, whom to write to, and the details to paste.
export function HelpFooter({ where, message, className }: { where: string; message: string; className?: string }) {
  const [copied, setCopied] = useState<"idle" | "copied" | "failed">("idle");
  const copy = async () => {
    const ok = await copyText(await copyHelpDetails(where, message));
    setCopied(ok ? "copied" : "failed");
  };
  return (
    <div className={cx("help-footer type-small", className)}>
      <p className="type-body-strong">If it keeps happening</p>
      <p>
        {platformWording("Reinstall Tuvora: quit it, remove its folder from Applications, then download it again from")}{" "}
        <a href={DOWNLOAD_PAGE} target="_blank" rel="noreferrer">
          {DOWNLOAD_PAGE.replace(/^https?:\/\//, "")}
        </a>
        {platformWording(". Your keys, notes and settings stay on this Mac.")}
      </p>
      <p>
        Still stuck? Email Keddo at <a href={`mailto:${SUPPORT_EMAIL}`}>{SUPPORT_EMAIL}</a>{" "}
        <Button variant="link" size="sm" onClick={() => void copy()}>
          {copied === "copied" ? "Copied" : copied === "failed" ? "Couldn't copy" : "Copy the details"}
        </Button>
      </p>
    </div>
  );
}
