import { useEffect } from "react";
import { CenteredFrame } from "../components/CenteredFrame";
import { texts } from "../text/texts";
import { uiReady } from "../shell/native";

// Shown in place of every screen by a build whose service address the shell would refuse.
export const BASE_REFUSED_TITLE = "Aquesta versió no es pot connectar";
export const BASE_REFUSED_BODY =
  "L’adreça del servei d’aquesta versió de Durnavel Sync no és vàlida. Instal·la la versió oficial de l’aplicació.";

export function BaseRefused({ base }: { base: string }) {
  useEffect(() => uiReady(), []);
  return (
    <div className="app-root" data-screen="refused">
      <CenteredFrame>
        <div className="screen-heading">
          <h1 className="screen-title">{texts.appName}</h1>
          <p className="form-error" role="alert">
            {BASE_REFUSED_TITLE}
          </p>
          <p className="setup-body">{BASE_REFUSED_BODY}</p>
          <p className="base-refused-address">{base}</p>
        </div>
      </CenteredFrame>
    </div>
  );
}
