// The page's plots, drawn as SVG text: a plot of lines and marks on round
// ticks, and a bar chart.  Each stands alone (its own style, fonts named),
// so that the SVG downloaded is the one shown.

const PLOT_FONT = 'font-family="system-ui, -apple-system, Segoe UI, Microsoft YaHei, PingFang SC, sans-serif"';

function escapeXml(text) {
  return String(text).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
}

// Round ticks over [lo, hi]: steps of 1, 2 or 5 times a power of ten, about `count` of them.
function roundTicks(lo, hi, count = 6) {
  if (!(hi > lo)) {
    const pad = Math.abs(lo) > 0 ? Math.abs(lo) * 0.05 : 1;
    lo -= pad;
    hi += pad;
  }
  const raw = (hi - lo) / count;
  const power = Math.pow(10, Math.floor(Math.log10(raw)));
  const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= raw);
  const first = Math.floor(lo / step + 1e-9) * step;
  const last = Math.ceil(hi / step - 1e-9) * step;
  const ticks = [];
  for (let v = first; v <= last + step * 1e-6; v += step) ticks.push(Math.abs(v) < step * 1e-9 ? 0 : v);
  const decimals = Math.max(0, -Math.floor(Math.log10(step) + 1e-9));
  return { lo: first, hi: last, ticks, label: (v) => v.toFixed(decimals) };
}

// The start of a plot: the SVG element, a white ground, the title, and the
// value axis's grid lines and labels.
function plotStart(out, { width, height, title, left, plotW, Y, py }) {
  out.push(`<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${width} ${height}" width="${width}" height="${height}" ${PLOT_FONT} font-size="12">`);
  out.push(`<rect width="${width}" height="${height}" fill="#fff"/>`);
  if (title) out.push(`<text x="${width / 2}" y="20" text-anchor="middle" font-size="14" font-weight="600">${escapeXml(title)}</text>`);
  for (const v of Y.ticks) {
    out.push(`<line x1="${left}" x2="${left + plotW}" y1="${py(v)}" y2="${py(v)}" stroke="#e5e7eb"/>`);
    out.push(`<text x="${left - 6}" y="${py(v) + 4}" text-anchor="end" fill="#374151">${Y.label(v)}</text>`);
  }
}

// series: [{points: [[x, y]...], color, dash, width, label}]
// marks: [{x, y, color, label, shape: 'circle' | 'diamond'}]
// hlines: [{y, label}] (a band's limits)
// vlines: [{x, label}] (the slider's speed)
function linePlot({ title, xLabel, yLabel, series, marks = [], hlines = [], vlines = [], xRange, width = 640, height = 380 }) {
  const all = series.flatMap((s) => s.points).concat(marks.map((m) => [m.x, m.y]));
  const finite = all.filter(([x, y]) => Number.isFinite(x) && Number.isFinite(y));
  const xs = finite.map((p) => p[0]);
  const ys = finite.map((p) => p[1]).concat(hlines.map((h) => h.y));
  const X = xRange ? roundTicks(...xRange) : roundTicks(Math.min(...xs, 0), Math.max(...xs, 0) || 1);
  const Y = roundTicks(Math.min(...ys), Math.max(...ys));
  const left = 64, right = 16, top = title ? 34 : 14, bottom = 48;
  const legendRows = series.filter((s) => s.label).length + marks.filter((m) => m.label).length;
  const plotH = height - top - bottom;
  const plotW = width - left - right;
  const px = (x) => left + ((x - X.lo) / (X.hi - X.lo)) * plotW;
  const py = (y) => top + plotH - ((y - Y.lo) / (Y.hi - Y.lo)) * plotH;
  const out = [];
  plotStart(out, { width, height, title, left, plotW, Y, py });
  for (const v of X.ticks) {
    out.push(`<line x1="${px(v)}" x2="${px(v)}" y1="${top}" y2="${top + plotH}" stroke="#e5e7eb"/>`);
    out.push(`<text x="${px(v)}" y="${top + plotH + 16}" text-anchor="middle" fill="#374151">${X.label(v)}</text>`);
  }
  out.push(`<rect x="${left}" y="${top}" width="${plotW}" height="${plotH}" fill="none" stroke="#6b7280"/>`);
  for (const h of hlines) {
    out.push(`<line x1="${left}" x2="${left + plotW}" y1="${py(h.y)}" y2="${py(h.y)}" stroke="#dc2626" stroke-dasharray="4 4"/>`);
    if (h.label) out.push(`<text x="${left + plotW - 4}" y="${py(h.y) - 4}" text-anchor="end" fill="#dc2626">${escapeXml(h.label)}</text>`);
  }
  for (const v of vlines) {
    out.push(`<line x1="${px(v.x)}" x2="${px(v.x)}" y1="${top}" y2="${top + plotH}" stroke="#dc2626" stroke-width="1.5"/>`);
    if (v.label) out.push(`<text x="${px(v.x) + 4}" y="${top + 14}" fill="#dc2626">${escapeXml(v.label)}</text>`);
  }
  for (const s of series) {
    const runs = [[]];
    for (const [x, y] of s.points) {
      if (Number.isFinite(x) && Number.isFinite(y)) runs[runs.length - 1].push(`${px(x).toFixed(1)},${py(y).toFixed(1)}`);
      else if (runs[runs.length - 1].length) runs.push([]);
    }
    for (const run of runs)
      if (run.length)
        out.push(`<polyline points="${run.join(' ')}" fill="none" stroke="${s.color}" stroke-width="${s.width || 2}"${s.dash ? ` stroke-dasharray="${s.dash}"` : ''}/>`);
    if (s.dots)
      for (const [x, y] of s.points)
        if (Number.isFinite(x) && Number.isFinite(y)) out.push(`<circle cx="${px(x).toFixed(1)}" cy="${py(y).toFixed(1)}" r="3" fill="${s.color}"/>`);
  }
  for (const m of marks) {
    if (!Number.isFinite(m.x) || !Number.isFinite(m.y)) continue;
    const cx = px(m.x), cy = py(m.y);
    if (m.shape === 'diamond') out.push(`<path d="M${cx} ${cy - 7}L${cx + 7} ${cy}L${cx} ${cy + 7}L${cx - 7} ${cy}Z" fill="${m.color}" stroke="#111" stroke-width="1"/>`);
    else out.push(`<circle cx="${cx}" cy="${cy}" r="${m.r || 6}" fill="${m.color}" stroke="#111" stroke-width="1"/>`);
  }
  out.push(`<text x="${left + plotW / 2}" y="${height - 10}" text-anchor="middle">${escapeXml(xLabel)}</text>`);
  out.push(`<text transform="translate(16 ${top + plotH / 2}) rotate(-90)" text-anchor="middle">${escapeXml(yLabel)}</text>`);
  // The legend, in the lower left corner of the plot.
  let row = 0;
  const legendY = (k) => top + plotH - 10 - (legendRows - 1 - k) * 16;
  for (const s of series.filter((s) => s.label)) {
    const y = legendY(row++);
    out.push(`<line x1="${left + 10}" x2="${left + 34}" y1="${y - 4}" y2="${y - 4}" stroke="${s.color}" stroke-width="${s.width || 2}"${s.dash ? ` stroke-dasharray="${s.dash}"` : ''}/>`);
    if (s.dots) out.push(`<circle cx="${left + 22}" cy="${y - 4}" r="3" fill="${s.color}"/>`);
    out.push(`<text x="${left + 40}" y="${y}">${escapeXml(s.label)}</text>`);
  }
  for (const m of marks.filter((m) => m.label)) {
    const y = legendY(row++);
    const cx = left + 22, cy = y - 4;
    if (m.shape === 'diamond') out.push(`<path d="M${cx} ${cy - 5}L${cx + 5} ${cy}L${cx} ${cy + 5}L${cx - 5} ${cy}Z" fill="${m.color}" stroke="#111"/>`);
    else out.push(`<circle cx="${cx}" cy="${cy}" r="5" fill="${m.color}" stroke="#111"/>`);
    out.push(`<text x="${left + 40}" y="${y}">${escapeXml(m.label)}</text>`);
  }
  out.push('</svg>');
  return out.join('\n');
}

// bars: [{label, value, color}]; legend: [{color, label}]
function barPlot({ title, yLabel, bars, legend = [], width = 900, height = 360 }) {
  const left = 64, right = 16, top = title ? 34 : 14, bottom = 64;
  const plotW = width - left - right, plotH = height - top - bottom;
  const Y = roundTicks(0, Math.max(1, ...bars.map((b) => b.value)));
  const py = (y) => top + plotH - ((y - Y.lo) / (Y.hi - Y.lo)) * plotH;
  const slot = plotW / Math.max(1, bars.length);
  const every = Math.max(1, Math.ceil(bars.length / Math.floor(plotW / 12)));
  const out = [];
  plotStart(out, { width, height, title, left, plotW, Y, py });
  bars.forEach((b, k) => {
    const x = left + k * slot + slot * 0.1;
    const y = py(Math.max(0, b.value));
    out.push(`<rect x="${x.toFixed(1)}" y="${y.toFixed(1)}" width="${(slot * 0.8).toFixed(1)}" height="${(top + plotH - y).toFixed(1)}" fill="${b.color}"><title>${escapeXml(b.label)}: ${b.value}</title></rect>`);
    // The labels across where they fit, else upright, every few where even those crowd.
    const lx = x + slot * 0.4;
    if (slot >= 8 * Math.max(...bars.map((c) => c.label.length), 3))
      out.push(`<text x="${lx.toFixed(1)}" y="${top + plotH + 16}" text-anchor="middle" font-size="11" fill="#374151">${escapeXml(b.label)}</text>`);
    else if (k % every === 0)
      out.push(`<text transform="translate(${(lx + 3).toFixed(1)} ${top + plotH + 6}) rotate(-90)" text-anchor="end" font-size="10" fill="#374151">${escapeXml(b.label)}</text>`);
  });
  out.push(`<rect x="${left}" y="${top}" width="${plotW}" height="${plotH}" fill="none" stroke="#6b7280"/>`);
  out.push(`<text transform="translate(16 ${top + plotH / 2}) rotate(-90)" text-anchor="middle">${escapeXml(yLabel)}</text>`);
  legend.forEach((l, k) => {
    const x = left + plotW - 110, y = top + 16 + k * 16;
    out.push(`<rect x="${x}" y="${y - 10}" width="12" height="12" fill="${l.color}"/><text x="${x + 18}" y="${y}">${escapeXml(l.label)}</text>`);
  });
  out.push('</svg>');
  return out.join('\n');
}
