// The building blocks of every connection card and of the setup's steps: the service mark, the
// connection row with its fix, passed check and setup form, the labelled group, and the essentials
// summary.
export { ServiceMark, SERVICES, type Service, type ServiceMarkProps } from "./ServiceMark";
export {
  ConnectionRow,
  ConnectionGroup,
  type ConnectionRowProps,
  type ConnectionGroupProps,
  type ConnectionState,
  type ConnectionFix,
  type ConnectionMenuItem,
} from "./ConnectionRow";
export { SetupForm, type SetupFormProps } from "./SetupForm";
export { EssentialsSummary, useEssentials, essentialsText, type Essential, type EssentialName } from "./essentials";
