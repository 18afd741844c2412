// The preview's text zoom: steps of a tenth, two decimals, 80 % to 250 %.
export const ZOOM_MIN = 0.8;
export const ZOOM_MAX = 2.5;
const ZOOM_STEP = 0.1;

export function stepZoom(zoom: number, direction: 1 | -1): number {
  const next = Math.round((zoom + direction * ZOOM_STEP) * 100) / 100;
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, next));
}

export function zoomLabel(zoom: number): string {
  return `${Math.round(zoom * 100)}%`;
}
