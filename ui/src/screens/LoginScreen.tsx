import { useEffect, useRef, useState, type FormEvent } from "react";
import { Button } from "../components/Button";
import { CenteredFrame } from "../components/CenteredFrame";
import { failureMessage } from "../service/failureMessage";
import { login } from "../service/session";
import { texts } from "../text/texts";

// What the screen says when signing in failed: the service's refusal in its own words, a locked keyring
// or one that does not answer (the session could not be kept), or the general text.
function signInFailureText(failure: unknown): string {
  return failureMessage(failure, {
    ownWords: ["service"],
    byKind: {
      keyringLocked: () => texts.login.keyringLocked,
      keyringUnreachable: () => texts.login.keyringNoAnswer,
    },
    fallback: texts.login.error,
  });
}

// Asks for the account's e-mail and password and signs in.
export function LoginScreen({
  onLoggedIn,
}: {
  onLoggedIn: (email: string) => void;
}) {
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Guards against a second submit before the busy state is drawn.
  const inFlight = useRef(false);
  // The form's controls are disabled while busy, which takes the focus away: a failed sign-in gives it back
  // to the control that had it, so Enter tries again at once.
  const focusedAtSubmit = useRef<HTMLElement | null>(null);
  useEffect(() => {
    if (busy || !focusedAtSubmit.current) return;
    focusedAtSubmit.current.focus();
    focusedAtSubmit.current = null;
  }, [busy]);

  async function submit(e: FormEvent<HTMLFormElement>) {
    e.preventDefault();
    if (inFlight.current) return;
    inFlight.current = true;
    const focused = document.activeElement;
    focusedAtSubmit.current =
      focused instanceof HTMLElement && e.currentTarget.contains(focused)
        ? focused
        : null;
    setBusy(true);
    setError(null);
    const address = email.trim();
    try {
      await login(address, password);
    } catch (failure) {
      inFlight.current = false;
      setError(signInFailureText(failure));
      setBusy(false);
      return;
    }
    onLoggedIn(address);
  }

  return (
    <CenteredFrame>
      <div className="screen-heading">
        <h1 className="screen-title">{texts.appName}</h1>
        <p className="screen-subtitle">{texts.login.subtitle}</p>
      </div>
      <form className="login-form" onSubmit={submit}>
        <label className="field">
          <span className="field-caption">{texts.login.emailLabel}</span>
          <input
            className="text-field"
            type="email"
            name="email"
            autoComplete="username"
            placeholder={texts.login.emailPlaceholder}
            required
            autoFocus
            disabled={busy}
            value={email}
            onChange={(e) => setEmail(e.target.value)}
          />
        </label>
        <label className="field">
          <span className="field-caption">{texts.login.passwordLabel}</span>
          <input
            className="text-field"
            type="password"
            name="password"
            autoComplete="current-password"
            placeholder={texts.login.passwordPlaceholder}
            required
            disabled={busy}
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
        </label>
        {error ? (
          <p className="form-error" role="alert">
            {error}
          </p>
        ) : null}
        <Button
          type="submit"
          size="lg"
          className="btn-full login-submit"
          loading={busy}
        >
          {texts.login.submit}
        </Button>
      </form>
    </CenteredFrame>
  );
}
