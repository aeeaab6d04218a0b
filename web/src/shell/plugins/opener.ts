// Opens an allowed web address or e-mail link with the desktop's default application.
import { invoke } from "../invoke";

export const openUrl = (url: string) => invoke<null>("plugin:opener|open_url", { url });
