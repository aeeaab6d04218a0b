// The layout route's element is the frame.
export { FrameLayout } from "../layout";
