import { bootTexts } from './texts';

export function BootScreen() {
  return (
    <div className="vault-boot">
      <span className="spinner" aria-hidden="true" />
      {bootTexts.opening}
    </div>
  );
}
