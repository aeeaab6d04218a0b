// The tutorial video's command: the verified file's bytes, with download progress on a channel.
import { Channel, invoke } from "../../shell";

export interface TutorialProgress {
  kind: "progress";
  received: number;
  total: number;
}

export async function tutorialVideo(onProgress: (event: TutorialProgress) => void): Promise<unknown> {
  const channel = new Channel<TutorialProgress>((m) => {
    if (m && typeof m === "object" && m.kind === "progress") onProgress(m);
  });
  try {
    return await invoke<unknown>("tutorial_video", { onEvent: channel });
  } finally {
    channel.close();
  }
}
