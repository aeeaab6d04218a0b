export function PopoverSurface() {
  return (
    <div data-surface="popover" className="surface-placeholder">
      <p className="type-body-strong">Wemi</p>
    </div>
  );
}
