// The panel under the toolbar's typesetting button: article theme, density, link footnotes and the
// interface appearance. It keeps no state: every value comes from the Workspace, every choice goes
// straight back to it, and the panel stays open.
import type { CSSProperties } from 'react';
import { CheckIcon, SparkleIcon, TrashIcon } from '@phosphor-icons/react';
import type { AppearanceChoice } from '../common';
import { darkThemes, densityPresets, lightThemes, type Theme } from '../render';
import { themeSwatchHeading } from './swatch';
import { typesetTexts as tx } from './texts';

export const appearanceOptions: ReadonlyArray<{ id: AppearanceChoice; name: string }> = [
  { id: 'system', name: '跟随系统' },
  { id: 'light', name: '浅色' },
  { id: 'dark', name: '深色' },
];

export interface TypesetPopoverProps {
  themeId: string;
  onThemeChange(id: string): void;
  customThemes: readonly Theme[];
  onDeleteTheme(id: string): void;
  onAskAgent(): void;
  densityId: string;
  onDensityChange(id: string): void;
  linkFootnotes: boolean;
  onLinkFootnotes(on: boolean): void;
  appearance: AppearanceChoice;
  onAppearance(id: AppearanceChoice): void;
}

interface CardProps {
  theme: Theme;
  checked: boolean;
  onChoose(id: string): void;
  onDelete?(id: string): void;
}

function ThemeCard({ theme, checked, onChoose, onDelete }: CardProps) {
  const head = themeSwatchHeading(theme);
  return (
    <div className="theme-slot">
      <button
        type="button"
        role="radio"
        aria-checked={checked}
        className={checked ? 'theme-card active' : 'theme-card'}
        title={tx.cardTitle(theme.name, theme.description)}
        onClick={() => onChoose(theme.id)}
      >
        <span className="swatch" style={{ background: theme.body.bg ?? '#ffffff' }}>
          <span className={head.center ? 'swatch-head center' : 'swatch-head'}>
            {head.prefix !== null && <span style={{ color: theme.accent }}>{head.prefix}</span>}
            <span className="swatch-aa" style={head.style}>
              Aa
            </span>
          </span>
          <span className="swatch-bar" style={{ background: theme.accent }} />
          <span className="swatch-line" style={{ background: theme.body.color }} />
          <span className="swatch-line short" style={{ background: theme.body.color }} />
        </span>
        {checked && (
          <span className="swatch-check" aria-hidden="true">
            <CheckIcon size={9} weight="bold" />
          </span>
        )}
        <span className="theme-card-name">{theme.name}</span>
      </button>
      {onDelete && (
        <button
          type="button"
          className="theme-drop"
          title={tx.dropTitle(theme.name)}
          aria-label={tx.dropLabel(theme.name)}
          onClick={() => onDelete(theme.id)}
        >
          <TrashIcon size={10} weight="bold" />
        </button>
      )}
    </div>
  );
}

interface SegmentedProps<T extends string> {
  label: string;
  options: ReadonlyArray<{ id: T; name: string }>;
  value: string;
  onChange(id: T): void;
}

function Segmented<T extends string>({ label, options, value, onChange }: SegmentedProps<T>) {
  const index = Math.max(
    0,
    options.findIndex((o) => o.id === value),
  );
  const style = { '--seg-n': options.length, '--seg-i': index } as CSSProperties;
  return (
    <div className="segmented" role="radiogroup" aria-label={label} style={style}>
      {options.map((o) => (
        <button
          key={o.id}
          type="button"
          role="radio"
          aria-checked={o.id === value}
          className={o.id === value ? 'seg-btn active' : 'seg-btn'}
          onClick={() => onChange(o.id)}
        >
          {o.name}
        </button>
      ))}
    </div>
  );
}

export function TypesetPopover(props: TypesetPopoverProps) {
  const { themeId, onThemeChange, customThemes, onDeleteTheme } = props;
  const grid = (themes: readonly Theme[], deletable: boolean) => (
    <div className="theme-grid">
      {themes.map((t) => (
        <ThemeCard
          key={t.id}
          theme={t}
          checked={t.id === themeId}
          onChoose={onThemeChange}
          onDelete={deletable ? onDeleteTheme : undefined}
        />
      ))}
    </div>
  );

  return (
    <div className="popover typeset-pop scroll-thin" role="dialog" aria-label={tx.dialog} data-drag-region="false">
      <section className="typeset-group">
        <div className="eyebrow">{tx.themeGroup}</div>
        <div role="radiogroup" aria-label={tx.themeGroup}>
          <div className="typeset-sub">{tx.light}</div>
          {grid(lightThemes, false)}
          <div className="typeset-sub">{tx.dark}</div>
          {grid(darkThemes, false)}
          {customThemes.length > 0 && (
            <>
              <div className="typeset-sub">{tx.mine}</div>
              {grid(customThemes, true)}
            </>
          )}
        </div>
        <button type="button" className="theme-ask" onClick={props.onAskAgent}>
          <SparkleIcon size={13} weight="fill" />
          <span className="theme-ask-text">
            {tx.ask}
            <span className="theme-ask-sub">{tx.askSub}</span>
          </span>
        </button>
      </section>
      <section className="typeset-group">
        <div className="eyebrow">{tx.densityGroup}</div>
        <Segmented label={tx.densityGroup} options={densityPresets} value={props.densityId} onChange={props.onDensityChange} />
      </section>
      <section className="typeset-group">
        <div className="eyebrow">{tx.bodyGroup}</div>
        <button
          type="button"
          role="switch"
          aria-checked={props.linkFootnotes}
          className="switch-row"
          onClick={() => props.onLinkFootnotes(!props.linkFootnotes)}
        >
          <span className="switch-label">
            {tx.footnotes}
            <span className="switch-sub">{tx.footnotesSub}</span>
          </span>
          <span className="switch" />
        </button>
      </section>
      <section className="typeset-group">
        <div className="eyebrow">{tx.appearanceGroup}</div>
        <Segmented
          label={tx.appearanceGroup}
          options={appearanceOptions}
          value={props.appearance}
          onChange={props.onAppearance}
        />
        <p className="typeset-hint">{tx.appearanceHint}</p>
      </section>
    </div>
  );
}
