export function OrbSurface() {
  return <div data-surface="orb" className="surface-placeholder" aria-label="Wemi" role="img" />;
}

export function PopoverSurface() {
  return (
    <div data-surface="popover" className="surface-placeholder">
      <p className="type-body-strong">Wemi</p>
    </div>
  );
}
