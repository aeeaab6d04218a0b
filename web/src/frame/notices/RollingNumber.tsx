import { useEffect, useState } from "react";
import { useMotionAllowed } from "../motion";

// A figure whose digits roll into place once, after the first frame. Screen readers get the
// formatted value as plain text; the columns are decoration.
export function RollingNumber({ value }: { value: string }) {
  const allowed = useMotionAllowed();
  const [rolled, setRolled] = useState(!allowed);
  useEffect(() => {
    if (!allowed) return;
    const frame = requestAnimationFrame(() => setRolled(true));
    return () => cancelAnimationFrame(frame);
  }, [allowed]);
  return (
    <span className="rolling-number">
      <span className="sr-only">{value}</span>
      <span aria-hidden="true" className="rolling-number-face">
        {[...value].map((ch, i) =>
          /\d/.test(ch) ? (
            <span key={i} className="rolling-digit">
              <span
                className="rolling-digit-column"
                data-still={allowed ? undefined : ""}
                style={{ transform: `translateY(-${(rolled ? Number(ch) : 0) * 10}%)` }}
              >
                {"0123456789".split("").map((d) => (
                  <span key={d}>{d}</span>
                ))}
              </span>
            </span>
          ) : (
            <span key={i}>{ch}</span>
          ),
        )}
      </span>
    </span>
  );
}
