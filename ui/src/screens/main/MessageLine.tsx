export function MessageLine({ message }: { message: string | null }) {
  if (message === null) return null;
  return (
    <div className="message-line" role="alert">
      {message}
    </div>
  );
}
