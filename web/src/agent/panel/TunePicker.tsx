// A chip that opens a menu of choices above the composer's foot.
import { CheckIcon } from '@phosphor-icons/react';
import { useEffect, useRef, useState } from 'react';

export interface TuneItem {
  id: string;
  label: string;
  note?: string;
}

export interface TunePickerProps {
  items: TuneItem[];
  value: string;
  onPick(id: string): void;
  chip: string;
  title: string;
  wide?: boolean;
  inherited?: boolean;
}

export function TunePicker({ items, value, onPick, chip, title, wide, inherited }: TunePickerProps) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLSpanElement>(null);

  useEffect(() => {
    if (!open) return undefined;
    const onDown = (e: MouseEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  const chipClass = ['agent-chip', wide ? 'wide' : '', open ? 'on' : '', inherited ? 'inherited' : ''].filter(Boolean).join(' ');

  return (
    <span className="agent-tune" ref={root}>
      <button
        type="button"
        className={chipClass}
        title={title}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <span className="agent-chip-text">{chip}</span>
      </button>
      {open && (
        <div className="popover agent-tune-menu" role="menu" aria-label={title}>
          {items.map((item) => (
            <button
              key={item.id || '(default)'}
              type="button"
              role="menuitemradio"
              aria-checked={item.id === value}
              className="agent-tune-item"
              onClick={() => {
                onPick(item.id);
                setOpen(false);
              }}
            >
              <span className="agent-tune-label">
                {item.label}
                {item.note && <span className="agent-tune-note">{item.note}</span>}
              </span>
              {item.id === value && <CheckIcon size={13} weight="bold" className="agent-tune-check" />}
            </button>
          ))}
        </div>
      )}
    </span>
  );
}
