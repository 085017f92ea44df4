import type { ReactNode } from "react";

export function SettingsSection({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="settings-section" aria-label={title}>
      <h2 className="settings-section-title">{title}</h2>
      <div className="settings-card">{children}</div>
    </section>
  );
}

export function SettingsRow({
  label,
  value,
  note,
  control,
}: {
  label: string;
  value?: string | null;
  note?: string | null;
  control?: ReactNode;
}) {
  return (
    <div className="settings-row">
      <div className="settings-row-text">
        <span className="settings-row-label">{label}</span>
        {value ? (
          <span className="settings-row-value" title={value}>
            {value}
          </span>
        ) : null}
        {note ? <span className="settings-row-note">{note}</span> : null}
      </div>
      {control}
    </div>
  );
}
