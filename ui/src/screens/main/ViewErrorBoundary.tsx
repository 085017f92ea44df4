import { Component, type ReactNode } from "react";
import { uiLog } from "../../shell/native";
import { failureText } from "../../shell/failureText";
import { Button } from "../../components/Button";
import { texts } from "../../text/texts";

// A view that throws while drawing is replaced by a retry, never by a blank window. React catches render
// failures only in a class component.
export class ViewErrorBoundary extends Component<
  { children: ReactNode },
  { failed: boolean; attempt: number }
> {
  state = { failed: false, attempt: 0 };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    uiLog("error", `view failed: ${failureText(error)}`);
  }

  render() {
    if (!this.state.failed)
      return (
        <div key={this.state.attempt} className="view-frame">
          {this.props.children}
        </div>
      );
    return (
      <div className="view-failed" role="alert">
        <p>{texts.common.error}</p>
        <Button
          variant="secondary"
          onClick={() =>
            this.setState((s) => ({ failed: false, attempt: s.attempt + 1 }))
          }
        >
          {texts.common.retry}
        </Button>
      </div>
    );
  }
}
