import { useEffect } from "react";

export function App() {
  useEffect(() => {
    // Marks the interface as mounted, for anything that waits on the first render.
    document.documentElement.dataset.tuvoraReady = "1";
  }, []);
  return (
    <main>
      <h1>Tuvora</h1>
      <p>Your study workspace is getting ready.</p>
    </main>
  );
}
