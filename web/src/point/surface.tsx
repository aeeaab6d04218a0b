export function PointSurface() {
  return (
    <div data-surface="point" className="surface-placeholder">
      <p className="type-body-strong">Wemi</p>
    </div>
  );
}
