// A table of text cells with one header row, as the table artifact and a chart's numbers show it.
export function HeadedTable({ head, rows, className }: { head: readonly string[]; rows: readonly (readonly string[])[]; className?: string }) {
  return (
    <table className={className}>
      <thead>
        <tr>
          {head.map((h, i) => (
            <th key={i} scope="col">
              {h}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.map((row, i) => (
          <tr key={i}>
            {row.map((c, j) => (
              <td key={j}>{c}</td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
}
