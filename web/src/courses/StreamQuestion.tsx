import { Button, useApp } from "../frame";
import "./courses.css";
import { displayNameOfKey, hiddenFor, streamQuestions, type StreamQuestion } from "./units";

// "Which stream are you in?": a unit whose assessments name other streams' codes asks once, and the
// answer hides the other streams' work and announcements.

export function streamQuestionText(q: StreamQuestion, compact: boolean): string {
  const codes = q.codes.join(" and ");
  const head = q.count === 1 ? `${displayNameOfKey(q.unit)} has a deadline for ${codes} too.` : `${displayNameOfKey(q.unit)} has ${q.count} deadlines for ${codes} too.`;
  return head + (compact ? " Which are you in?" : " If that isn't your stream, they aren't yours. Which are you in?");
}

export function StreamQuestions({ compact = false }: { compact?: boolean }) {
  const app = useApp();
  const questions = streamQuestions([...app.assessments, ...app.notForMe], app.notMine);
  if (questions.length === 0) return null;
  const answer = (q: StreamQuestion, choice: string) => {
    const hidden = hiddenFor(q, choice);
    app.setStreams(q.unit, hidden.length > 0 ? hidden : null);
    app.toast(
      hidden.length > 0
        ? `Hiding ${hidden.join(" and ")} work and announcements. They're under Not for you on Deadlines and Hidden in Notifications.`
        : `Keeping all of ${displayNameOfKey(q.unit)}'s work.`,
    );
  };
  return (
    <div className="stream-questions" data-compact={compact ? "" : undefined}>
      {questions.map((q) => (
        <section key={q.unit} className="stream-question" aria-label={`Stream question for ${displayNameOfKey(q.unit)}`}>
          <p className="type-small">{streamQuestionText(q, compact)}</p>
          <div className="stream-question-answers">
            {[q.unit.toUpperCase(), ...q.codes].map((code) => (
              <Button key={code} variant="outline" size="sm" onClick={() => answer(q, code)}>
                {code}
              </Button>
            ))}
            <Button variant="ghost" size="sm" onClick={() => answer(q, "both")}>
              Both
            </Button>
          </div>
        </section>
      ))}
    </div>
  );
}

export const CompactStreamQuestions = () => <StreamQuestions compact />;
