// Shapes of the publishing pipeline.
import type { ImageMeasure } from '../common';
import type { DraftTarget } from './types';

/** A cover picked in the dialog. */
export interface CoverChoice {
  dataUrl: string;
  filename: string;
}

export interface PublishRequest {
  title: string;
  html: string;
  digest: string;
  cover?: CoverChoice;
  onProgress?: (text: string) => void;
  target?: DraftTarget;
}

/** The size report of one uploaded image: as sent, as stored, and as the article shows it. */
export interface RoundTrip {
  sent: ImageMeasure;
  stored: ImageMeasure;
  rendered?: ImageMeasure;
  url: string;
}

export interface ImagePassResult {
  html: string;
  uploaded: number;
  smallestEdge?: number;
  firstMediaId?: string;
  roundTrip?: RoundTrip;
}

export interface PublishResult {
  mediaId: string;
  updated: boolean;
  uploaded: number;
  smallestEdge?: number;
  roundTrip?: RoundTrip;
}
