// Pieces the scenes share: mock windows drawn with the interface's own styles.
import { esc } from "../model";

export interface Place {
  left: number;
  top: number;
  width: number;
  height: number;
}

const at = ({ left, top, width, height }: Place) => `left:${left}px;top:${top}px;width:${width}px;height:${height}px`;

// A browser window on a site: its address bar and the page.
export function browser(k: string, place: Place, address: string, page: string): string {
  return `<div class="wt-win wt-browser" data-k="${k}" style="${at(place)}">
  <div class="wt-chrome"><span class="wt-lights"><i></i><i></i><i></i></span><span class="wt-addr" data-k="addr">${esc(address)}</span></div>
  <div class="wt-page">${page}</div>
</div>`;
}

// Tuvora's window at one step of the setup, hidden until its flag shows it.
export function tuvoraWindow(place: Place, step: number, name: string, card: string): string {
  const bars = Array.from({ length: 6 }, (_, i) => `<i class="${i < step ? "wt-done" : ""}"></i>`).join("");
  return `<div class="wt-win wt-tv wt-later" data-k="tv" style="${at(place)}">
  <div class="wt-tv-top"><span class="wt-mark">T</span><b>Tuvora</b><span class="wt-muted">Setup · Step ${step} of 6, ${esc(name)}</span></div>
  <div class="wt-tv-steps">${bars}</div>
  <div class="wt-tv-body">${card}</div>
</div>`;
}

export const field = (k: string, placeholder = "", extra = "") =>
  `<div class="wt-field${extra}" data-k="${k}">${esc(placeholder)}</div>`;

export const button = (k: string, label: string, primary = false) =>
  `<span class="wt-btn${primary ? " wt-primary" : ""}" data-k="${k}">${esc(label)}</span>`;
