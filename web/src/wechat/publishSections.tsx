// The publish dialog's fixed sections: the draft article it overwrites, the account, the
// account's publish settings and the checklist.
import { ArrowCounterClockwiseIcon, GearSixIcon, StackIcon } from '@phosphor-icons/react';
import { Field, FormSection } from '../dialogs';
import { MAX_AUTHOR } from './articleHtml';
import { updateWechatAccount } from './account';
import { dialogTexts as tx } from './publishTexts';
import type { DraftTarget, WechatAccount } from './types';

export interface TargetSectionProps {
  target: DraftTarget | null;
  busy: boolean;
  onClearTarget(): void;
  onOpenDraftBox(): void;
}

/** A new draft, or the draft article picked in the draft box that the publish overwrites. */
export function TargetSection(p: TargetSectionProps) {
  return (
    <FormSection label={tx.sectionTarget}>
      <div className="target-line">
        {p.target ? (
          <>
            <span className="target-badge">{tx.badgeOverwrite}</span>
            <span className="target-title" title={p.target.title}>
              {p.target.title || tx.untitled}
            </span>
            <button type="button" className="btn" disabled={p.busy} onClick={p.onClearTarget}>
              <ArrowCounterClockwiseIcon size={13} weight="bold" aria-hidden="true" />
              {tx.toNew}
            </button>
          </>
        ) : (
          <>
            <span className="form-hint">{tx.newHint}</span>
            <button type="button" className="btn target-pick" disabled={p.busy} onClick={p.onOpenDraftBox}>
              <StackIcon size={13} weight="bold" aria-hidden="true" />
              {tx.pickTarget}
            </button>
          </>
        )}
      </div>
    </FormSection>
  );
}

export interface AccountSectionProps {
  account: WechatAccount;
  configured: boolean;
  busy: boolean;
  onOpenSettings(): void;
}

export function AccountSection(p: AccountSectionProps) {
  return (
    <FormSection label={tx.sectionAccount}>
      <div className="account-line">
        <span className={p.configured ? 'account-dot' : 'account-dot off'} aria-hidden="true" />
        {p.configured ? (
          <>
            <code className="account-appid">{p.account.appid}</code>
            <span className="form-hint">{tx.configured}</span>
          </>
        ) : (
          <span className="form-hint">{tx.notConfiguredHint}</span>
        )}
        <button type="button" className="btn account-settings" disabled={p.busy} onClick={p.onOpenSettings}>
          <GearSixIcon size={13} weight="bold" aria-hidden="true" />
          {p.configured ? tx.changeCredentials : tx.fillCredentials}
        </button>
      </div>
    </FormSection>
  );
}

/** The author, source link and comment switch, stored with the account as they are changed. */
export function PublishSettingsSection({ account }: { account: WechatAccount }) {
  return (
    <FormSection label={tx.sectionSettings}>
      <Field label={tx.fieldAuthor}>
        <input
          type="text"
          value={account.author}
          maxLength={MAX_AUTHOR}
          placeholder={tx.authorPlaceholder}
          onChange={(e) => updateWechatAccount({ author: e.target.value })}
        />
      </Field>
      <Field label={tx.fieldSource}>
        <input
          type="text"
          value={account.sourceUrl}
          placeholder={tx.sourcePlaceholder}
          onChange={(e) => updateWechatAccount({ sourceUrl: e.target.value.trim() })}
        />
      </Field>
      <label className="checkbox-field">
        <input
          type="checkbox"
          checked={account.openComment}
          onChange={(e) => updateWechatAccount({ openComment: e.target.checked })}
        />
        <span>{tx.openComment}</span>
      </label>
    </FormSection>
  );
}

export function PublishChecklist() {
  return (
    <div className="publish-checklist" aria-label={tx.checklistLabel} role="group">
      <div className="publish-checklist-label">{tx.checklistLabel}</div>
      <div className="form-note">{tx.checklistNote}</div>
      <div className="publish-checklist-items">
        {tx.checklistItems.map((item) => (
          <span key={item}>{item}</span>
        ))}
      </div>
    </div>
  );
}
