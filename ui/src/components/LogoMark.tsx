// The product's mark: a "D" whose bowl holds two arrows chasing each other, in the current text colour.
export function LogoMark({
  size = 28,
  className = "",
}: {
  size?: number;
  className?: string;
}) {
  return (
    <svg
      className={className}
      width={size}
      height={(size * 351) / 344}
      viewBox="0 0 344 351"
      fill="currentColor"
      aria-hidden="true"
    >
      <path
        fillRule="evenodd"
        d="M24 16h142c96 0 158 66 158 159.5S262 335 166 335H24V16zm68 66v187h72c56 0 92-38 92-93.5S220 82 164 82H92z"
      />
      <path d="M150 120a58 58 0 0 1 62 30l14-8-4 44-38-20 14-8a36 36 0 0 0-48-18z" />
      <path d="M186 231a58 58 0 0 1-62-30l-14 8 4-44 38 20-14 8a36 36 0 0 0 48 18z" />
    </svg>
  );
}
