// The dialog's report on how WeChat stored the first freshly uploaded image.
import type { ImageMeasure } from '../common';
import type { RoundTrip } from './publishTypes';
import { reportTexts } from './publishTexts';
import type { DialogMessage } from './types';

const smaller = (a: ImageMeasure, b: ImageMeasure) => a.w < b.w || a.h < b.h;

export function roundTripReport(rt: RoundTrip): DialogMessage {
  const shown = rt.rendered ?? rt.stored;
  const kind = smaller(shown, rt.sent) ? 'warn' : 'ok';
  const lines = [reportTexts.sent(rt.sent), reportTexts.stored(rt.stored)];
  if (rt.rendered) lines.push(reportTexts.rendered(rt.rendered));
  lines.push('', kind === 'warn' ? reportTexts.warn : reportTexts.ok, '', reportTexts.address, rt.url);
  return { kind, message: lines.join('\n') };
}
