// A turning quarter ring in the current text colour; decoration only.
export function Spinner({
  size = 14,
  className = "",
}: {
  size?: number;
  className?: string;
}) {
  return (
    <svg
      className={`spinner ${className}`.trim()}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      aria-hidden="true"
    >
      <circle
        cx="12"
        cy="12"
        r="10"
        stroke="currentColor"
        strokeWidth="3"
        opacity="0.25"
      />
      <path
        d="M12 1a11 11 0 0 0-11 11h3a8 8 0 0 1 8-8z"
        fill="currentColor"
        opacity="0.8"
      />
    </svg>
  );
}
