// The frame's measures.
export const SIDEBAR_OPEN_PX = 220;
export const SIDEBAR_CLOSED_PX = 64;
// A window at least this wide makes room for the assistant panel beside the content.
export const WIDE_PX = 1280;
// The medium breakpoint, 48rem.
export const MEDIUM_QUERY = "(min-width: 48rem)";
export const WIDE_QUERY = `(min-width: ${WIDE_PX}px)`;
export const BAND_TODAY_PX = 480;
export const BAND_PX = 420;
export const HEADER_SENTINEL_PX = 24;
export const BAND_END_SENTINEL_PX = 48;
