import { useRef } from "react";
import { Button } from "../../../components/Button";
import { texts } from "../../../text/texts";

const NOTE_ID = "ignores-refused";

// The ignore list's text area, with the line the engine refused marked: a tinted line drawn behind the
// text (a text area cannot colour one line itself), the field invalid and described by a note that names
// the line, and a button that puts the caret on it. Lines do not wrap, so that the marked line stays
// where its text is.
export function IgnoreEditor({
  text,
  onChange,
  disabled,
  refused,
  unreadable,
}: {
  text: string;
  onChange: (text: string) => void;
  disabled: boolean;
  // The refused line, counted from 0, and its pattern.
  refused: { index: number; pattern: string } | null;
  // The engine cannot read its list and names no line of this text.
  unreadable: boolean;
}) {
  const area = useRef<HTMLTextAreaElement>(null);
  const backdrop = useRef<HTMLDivElement>(null);
  const lines = text.split("\n");

  const follow = () => {
    if (!area.current || !backdrop.current) return;
    backdrop.current.scrollTop = area.current.scrollTop;
    backdrop.current.scrollLeft = area.current.scrollLeft;
  };

  const goToLine = () => {
    const field = area.current;
    if (!field || !refused) return;
    const start = lines
      .slice(0, refused.index)
      .reduce((at, line) => at + line.length + 1, 0);
    field.focus();
    field.setSelectionRange(start, start + lines[refused.index].length);
    const lineHeight = parseFloat(getComputedStyle(field).lineHeight) || 18;
    field.scrollTop = Math.max(0, (refused.index - 1) * lineHeight);
    follow();
  };

  const note = refused
    ? texts.settings.ignoreLineRefused
        .replace("{pattern}", () => refused.pattern)
        .replace("{n}", String(refused.index + 1))
    : unreadable
      ? texts.settings.ignoreListUnreadable
      : null;

  return (
    <>
      <div className="ignore-field">
        <div
          ref={backdrop}
          className="settings-input settings-textarea ignore-backdrop"
          aria-hidden="true"
        >
          {lines.map((line, index) => (
            <div
              key={index}
              className={
                index === refused?.index ? "ignore-line-refused" : undefined
              }
            >
              {line === "" ? " " : line}
            </div>
          ))}
        </div>
        <textarea
          id="ignores"
          ref={area}
          className="settings-input settings-textarea"
          rows={4}
          wrap="off"
          spellCheck={false}
          value={text}
          disabled={disabled}
          aria-invalid={note ? true : undefined}
          aria-describedby={note ? NOTE_ID : undefined}
          onScroll={follow}
          onChange={(e) => onChange(e.target.value)}
        />
      </div>
      {note && (
        <div className="settings-error-line">
          <p className="settings-error" id={NOTE_ID}>
            {note}
          </p>
          {refused && (
            <Button variant="secondary" size="sm" onClick={goToLine}>
              {texts.settings.ignoreGoToLine}
            </Button>
          )}
        </div>
      )}
    </>
  );
}
