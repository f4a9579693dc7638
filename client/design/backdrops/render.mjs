// Draws the ten backdrop stills of the workspace with a canvas in headless
// Chromium and writes them as compact WEBP files into site/cinema/.
// Everything is procedural (seeded), so the pictures carry no outside licence
// and can be re-made at will:  node client/design/backdrops/render.mjs
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '../../..');
const outDir = join(root, 'site/cinema');
const W = 1920;
const H = 1080;

// Runs inside the page: one function per still, all drawing on `c` (2D context).
function drawScene(name, W, H) {
  const canvas = document.createElement('canvas');
  canvas.width = W;
  canvas.height = H;
  document.body.appendChild(canvas);
  const c = canvas.getContext('2d');
  let seed = [...name].reduce((a, ch) => a * 31 + ch.charCodeAt(0), 7) >>> 0;
  const rnd = () => (seed = (seed * 1664525 + 1013904223) >>> 0) / 4294967296;
  const lin = (x0, y0, x1, y1, stops) => {
    const g = c.createLinearGradient(x0, y0, x1, y1);
    stops.forEach(([o, col]) => g.addColorStop(o, col));
    return g;
  };
  const rad = (x, y, r, stops) => {
    const g = c.createRadialGradient(x, y, 0, x, y, r);
    stops.forEach(([o, col]) => g.addColorStop(o, col));
    return g;
  };
  const fill = (style) => {
    c.fillStyle = style;
    c.fillRect(0, 0, W, H);
  };
  const glow = (x, y, r, col, alpha = 1) => {
    c.save();
    c.globalAlpha = alpha;
    c.globalCompositeOperation = 'lighter';
    c.fillStyle = rad(x, y, r, [
      [0, col],
      [1, 'rgba(0,0,0,0)'],
    ]);
    c.fillRect(x - r, y - r, 2 * r, 2 * r);
    c.restore();
  };
  const bokeh = (n, y0, y1, cols, rMin, rMax, blur) => {
    c.save();
    c.filter = `blur(${blur}px)`;
    c.globalCompositeOperation = 'lighter';
    for (let i = 0; i < n; i++) {
      c.globalAlpha = 0.12 + rnd() * 0.3;
      c.fillStyle = cols[Math.floor(rnd() * cols.length)];
      c.beginPath();
      c.arc(rnd() * W, y0 + rnd() * (y1 - y0), rMin + rnd() * (rMax - rMin), 0, 7);
      c.fill();
    }
    c.restore();
  };
  const beam = (x, y, spread, len, angle, col, alpha) => {
    c.save();
    c.translate(x, y);
    c.rotate(angle);
    c.globalAlpha = alpha;
    c.globalCompositeOperation = 'lighter';
    c.filter = 'blur(18px)';
    c.fillStyle = lin(0, 0, len, 0, [
      [0, col],
      [1, 'rgba(0,0,0,0)'],
    ]);
    c.beginPath();
    c.moveTo(0, -6);
    c.lineTo(len, -spread);
    c.lineTo(len, spread);
    c.lineTo(0, 6);
    c.fill();
    c.restore();
  };
  const haze = (y, h, col, alpha) => {
    c.save();
    c.globalAlpha = alpha;
    c.filter = 'blur(40px)';
    c.fillStyle = lin(0, y, 0, y + h, [
      [0, 'rgba(0,0,0,0)'],
      [0.5, col],
      [1, 'rgba(0,0,0,0)'],
    ]);
    c.fillRect(-100, y, W + 200, h);
    c.restore();
  };
  const dark = (col = '#000') => {
    c.fillStyle = col;
  };
  const vignette = (s = 0.85) =>
    fill(
      rad(W / 2, H / 2, W * 0.75, [
        [0.35, 'rgba(0,0,0,0)'],
        [1, `rgba(0,0,0,${s})`],
      ]),
    );

  const scenes = {
    // 1 projects: a film set at night, a camera on its tripod under work lights.
    'photo-01'() {
      fill(
        lin(0, 0, 0, H, [
          [0, '#120d08'],
          [0.6, '#1d140b'],
          [1, '#070605'],
        ]),
      );
      glow(W * 0.72, H * 0.18, 520, '#ffbf6a', 0.55);
      glow(W * 0.2, H * 0.25, 380, '#c98a4a', 0.3);
      beam(W * 0.72, H * 0.12, 420, 1300, Math.PI * 0.62, '#ffd89a', 0.18);
      beam(W * 0.2, H * 0.15, 320, 1100, Math.PI * 0.38, '#f0b070', 0.12);
      haze(H * 0.45, 420, '#6b4a2a', 0.5);
      bokeh(60, 0, H * 0.55, ['#ffcf80', '#ffae5c', '#fff0c8'], 6, 26, 6);
      dark('#050403');
      c.fillRect(0, H * 0.84, W, H * 0.16);
      // tripod and camera
      c.save();
      c.translate(W * 0.58, H * 0.84);
      c.strokeStyle = '#050403';
      c.lineWidth = 14;
      c.beginPath();
      c.moveTo(0, -300);
      c.lineTo(-140, 0);
      c.moveTo(0, -300);
      c.lineTo(150, 0);
      c.moveTo(0, -300);
      c.lineTo(20, 0);
      c.stroke();
      c.fillStyle = '#050403';
      c.fillRect(-120, -430, 250, 130);
      c.fillRect(130, -405, 90, 80);
      c.beginPath();
      c.arc(-60, -470, 70, 0, 7);
      c.arc(60, -470, 70, 0, 7);
      c.fill();
      c.strokeStyle = 'rgba(255,200,120,.35)';
      c.lineWidth = 3;
      c.beginPath();
      c.arc(-60, -470, 70, 3.6, 5.2);
      c.stroke();
      c.restore();
      // light stands
      for (const x of [W * 0.18, W * 0.86]) {
        c.fillStyle = '#060504';
        c.fillRect(x - 5, H * 0.3, 10, H * 0.55);
        c.fillRect(x - 70, H * 0.22, 140, 90);
        glow(x, H * 0.27, 160, '#ffe0a8', 0.6);
      }
      vignette(0.8);
    },
    // 2 billing and support: the projector beam over cinema seats.
    'photo-02'() {
      fill(
        lin(0, 0, 0, H, [
          [0, '#0b0908'],
          [1, '#050404'],
        ]),
      );
      glow(W * 0.86, H * 0.16, 260, '#fff1d0', 0.7);
      beam(W * 0.86, H * 0.16, 380, 1900, Math.PI * 0.9, '#ffe6b0', 0.3);
      haze(H * 0.2, 500, '#3a2c1c', 0.45);
      glow(W * 0.1, H * 0.4, 600, '#6a5640', 0.35);
      for (let row = 0; row < 7; row++) {
        const y = H * 0.58 + row * 70;
        const s = 0.8 + row * 0.14;
        c.fillStyle = `rgb(${6 + row},${5 + row},${4 + row})`;
        for (let x = -40; x < W + 80; x += 92 * s) {
          c.beginPath();
          c.roundRect(x, y - 50 * s, 80 * s, 110 * s, 18 * s);
          c.fill();
        }
        c.fillStyle = `rgba(255,190,120,${0.05 + row * 0.004})`;
        c.fillRect(0, y - 50 * s, W, 2);
      }
      vignette(0.8);
    },
    // 3 settings and style: a lens flare across warm and teal glass.
    'photo-03'() {
      fill(
        lin(0, 0, W, H, [
          [0, '#0a0d0e'],
          [0.5, '#16110b'],
          [1, '#080605'],
        ]),
      );
      glow(W * 0.3, H * 0.45, 700, '#2f6a72', 0.35);
      glow(W * 0.68, H * 0.4, 600, '#d68a3c', 0.45);
      c.save();
      c.globalCompositeOperation = 'lighter';
      c.filter = 'blur(3px)';
      c.fillStyle = lin(0, H * 0.42, 0, H * 0.46, [
        [0, 'rgba(0,0,0,0)'],
        [0.5, 'rgba(255,200,140,.5)'],
        [1, 'rgba(0,0,0,0)'],
      ]);
      c.fillRect(0, H * 0.42, W, H * 0.04);
      c.restore();
      for (let i = 0; i < 7; i++) {
        const t = i / 6;
        const x = W * 0.68 - t * W * 0.5;
        const y = H * 0.43 + t * H * 0.12;
        c.save();
        c.globalCompositeOperation = 'lighter';
        c.globalAlpha = 0.1 + 0.08 * (i % 3);
        c.strokeStyle = i % 2 ? '#7fd0d8' : '#ffb060';
        c.lineWidth = 3 + i;
        c.beginPath();
        c.arc(x, y, 30 + i * 18, 0, 7);
        c.stroke();
        c.restore();
      }
      bokeh(45, 0, H, ['#ffb468', '#6fc2c8', '#ffe0b0'], 10, 48, 10);
      vignette(0.85);
    },
    // 4 profile and characters: a rim-lit figure in fog.
    'photo-04'() {
      fill(
        lin(0, 0, 0, H, [
          [0, '#0c0a09'],
          [1, '#060505'],
        ]),
      );
      glow(W * 0.62, H * 0.42, 560, '#f2a555', 0.55);
      haze(H * 0.55, 500, '#4a3626', 0.6);
      c.save();
      c.translate(W * 0.6, H);
      c.shadowColor = '#ffb865';
      c.shadowBlur = 40;
      c.fillStyle = '#040303';
      c.beginPath();
      c.ellipse(0, -640, 78, 96, 0, 0, 7);
      c.fill();
      c.beginPath();
      c.moveTo(-60, -560);
      c.quadraticCurveTo(-230, -520, -260, -300);
      c.lineTo(-290, 0);
      c.lineTo(290, 0);
      c.lineTo(260, -300);
      c.quadraticCurveTo(230, -520, 60, -560);
      c.fill();
      c.restore();
      glow(W * 0.6 + 80, H * 0.36, 140, '#ffd08a', 0.35);
      bokeh(30, 0, H * 0.6, ['#ffcf90', '#c78a50'], 4, 18, 5);
      vignette(0.85);
    },
    // 5 script: a desk lamp pool over scattered pages.
    'photo-05'() {
      fill(
        lin(0, 0, 0, H, [
          [0, '#0a0807'],
          [1, '#110c08'],
        ]),
      );
      glow(W * 0.36, H * 0.62, 820, '#e7a65a', 0.55);
      for (let i = 0; i < 9; i++) {
        c.save();
        c.translate(W * (0.15 + rnd() * 0.5), H * (0.5 + rnd() * 0.35));
        c.rotate((rnd() - 0.5) * 0.9);
        c.fillStyle = `rgba(240,220,185,${0.1 + rnd() * 0.12})`;
        c.fillRect(-170, -220, 340, 440);
        c.fillStyle = 'rgba(30,20,10,.18)';
        for (let l = 0; l < 14; l++) c.fillRect(-130 + (l % 4 === 0 ? 60 : 0), -180 + l * 26, 200 + rnd() * 40, 6);
        c.restore();
      }
      c.fillStyle = '#050403';
      c.beginPath();
      c.moveTo(W * 0.08, H * 0.08);
      c.lineTo(W * 0.3, H * 0.2);
      c.lineTo(W * 0.3, H * 0.24);
      c.lineTo(W * 0.08, H * 0.12);
      c.fill();
      c.beginPath();
      c.ellipse(W * 0.33, H * 0.25, 150, 60, 0.35, 0, 7);
      c.fill();
      glow(W * 0.35, H * 0.3, 200, '#fff0c0', 0.6);
      vignette(0.8);
    },
    // 6 scenes: a city skyline at night.
    'photo-06'() {
      fill(
        lin(0, 0, 0, H, [
          [0, '#070a10'],
          [0.55, '#1a1410'],
          [1, '#060505'],
        ]),
      );
      glow(W * 0.5, H * 0.7, 900, '#b8703a', 0.35);
      for (let layer = 0; layer < 3; layer++) {
        let x = -20;
        const base = H * (0.62 + layer * 0.1);
        while (x < W) {
          const w = 60 + rnd() * 140;
          const h = 120 + rnd() * (380 - layer * 80);
          c.fillStyle = ['#0d0c0c', '#090808', '#050404'][layer];
          c.fillRect(x, base - h, w, H - base + h);
          for (let wy = base - h + 14; wy < base - 10; wy += 22)
            for (let wx = x + 8; wx < x + w - 10; wx += 18)
              if (rnd() < 0.16 - layer * 0.04) {
                c.fillStyle = rnd() < 0.8 ? `rgba(255,196,120,${0.25 + rnd() * 0.4})` : 'rgba(160,200,255,.35)';
                c.fillRect(wx, wy, 8, 10);
              }
          x += w + rnd() * 10;
        }
      }
      haze(H * 0.6, 300, '#5a3c22', 0.35);
      vignette(0.75);
    },
    // 7 storyboard: frames of film lit from behind.
    'photo-07'() {
      fill(
        lin(0, 0, W, 0, [
          [0, '#090706'],
          [1, '#120d09'],
        ]),
      );
      glow(W * 0.6, H * 0.5, 900, '#c9873e', 0.4);
      c.save();
      c.translate(W * 0.5, H * 0.55);
      c.rotate(-0.16);
      c.fillStyle = '#060504';
      c.fillRect(-1200, -230, 2400, 460);
      for (let i = -7; i < 8; i++) {
        const hue = ['#3d2a1a', '#2a3236', '#4a3018', '#1f2630'][(i + 8) % 4];
        c.fillStyle = lin(0, -170, 0, 170, [
          [0, hue],
          [1, '#0b0907'],
        ]);
        c.fillRect(i * 300 - 130, -170, 260, 340);
        glow(i * 300, 0, 150, '#ffb060', 0.12);
        c.fillStyle = 'rgba(255,220,170,.22)';
        for (let h = 0; h < 6; h++) {
          c.fillRect(i * 300 - 140 + h * 50, -215, 22, 28);
          c.fillRect(i * 300 - 140 + h * 50, 187, 22, 28);
        }
      }
      c.restore();
      vignette(0.85);
    },
    // 8 locations: ridges of mountains at dusk.
    'photo-08'() {
      fill(
        lin(0, 0, 0, H, [
          [0, '#0b0d12'],
          [0.45, '#3a2616'],
          [0.6, '#1b120b'],
          [1, '#060505'],
        ]),
      );
      glow(W * 0.66, H * 0.46, 420, '#ffb561', 0.7);
      const ridges = ['#1b1410', '#120e0b', '#0b0907', '#060504'];
      ridges.forEach((col, i) => {
        c.fillStyle = col;
        c.beginPath();
        c.moveTo(0, H);
        const base = H * (0.48 + i * 0.1);
        for (let x = 0; x <= W; x += 40)
          c.lineTo(x, base - Math.abs(Math.sin(x / (260 - i * 30) + i)) * (140 - i * 20) - rnd() * 18);
        c.lineTo(W, H);
        c.fill();
        haze(base - 60, 160, '#6a4a30', 0.18);
      });
      bokeh(40, 0, H * 0.35, ['#fff2d0'], 1, 2.5, 0.6);
      vignette(0.7);
    },
    // 9 profile hero: a spotlight on an empty stage between curtains.
    'photo-09'() {
      fill('#070505');
      for (let i = 0; i < 26; i++) {
        const x = i < 13 ? i * 24 : W - (i - 13) * 24 - 24;
        c.fillStyle = lin(x, 0, x + 24, 0, [
          [0, '#1c0907'],
          [0.5, '#3a120d'],
          [1, '#140605'],
        ]);
        c.fillRect(x, 0, 26, H);
      }
      beam(W * 0.5, -40, 300, 1000, Math.PI / 2, '#ffe7b8', 0.35);
      c.save();
      c.globalAlpha = 0.55;
      c.fillStyle = rad(W * 0.5, H * 0.86, 420, [
        [0, '#f4c47a'],
        [1, 'rgba(0,0,0,0)'],
      ]);
      c.scale(1, 0.3);
      c.fillRect(0, H * 2.2, W, H * 1.2);
      c.restore();
      haze(H * 0.3, 500, '#533626', 0.4);
      vignette(0.8);
    },
    // 10 support side card: rain on a window over street bokeh.
    'photo-10'() {
      fill(
        lin(0, 0, 0, H, [
          [0, '#0a0b0e'],
          [1, '#0c0907'],
        ]),
      );
      bokeh(80, H * 0.2, H, ['#ffb465', '#ff8a50', '#8fb8ff', '#ffe0a0'], 20, 70, 16);
      c.save();
      c.globalAlpha = 0.35;
      c.strokeStyle = '#d8d0c0';
      c.lineWidth = 2;
      for (let i = 0; i < 140; i++) {
        const x = rnd() * W;
        const y = rnd() * H;
        const l = 20 + rnd() * 60;
        c.beginPath();
        c.moveTo(x, y);
        c.lineTo(x - 4, y + l);
        c.stroke();
      }
      c.restore();
      vignette(0.85);
    },
  };
  scenes[name]();
  return canvas.toDataURL('image/png');
}

const names = Array.from({ length: 10 }, (_, i) => `photo-${String(i + 1).padStart(2, '0')}`);
const tmp = mkdtempSync(join(tmpdir(), 'quillary-stills-'));
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: [
    '--headless',
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
});
try {
  const page = await browser.newPage();
  await page.setContent('<body style="margin:0;background:#000"></body>');
  for (const name of names) {
    const url = await page.evaluate(
      drawScene.toString().replace(/^function drawScene/, '(function') + `)(${JSON.stringify(name)}, ${W}, ${H})`,
    );
    const png = join(tmp, `${name}.png`);
    writeFileSync(png, Buffer.from(url.split(',')[1], 'base64'));
    const out = join(outDir, `${name}.webp`);
    // A light noise pass hides banding in the dark gradients without costing much.
    execFileSync('convert', [
      png,
      '-resize',
      '1600x900',
      '-attenuate',
      '0.25',
      '+noise',
      'Gaussian',
      '-quality',
      '58',
      '-define',
      'webp:method=6',
      out,
    ]);
    console.log(`${name}.webp ${statSync(out).size} bytes`);
  }
} finally {
  await browser.close();
  rmSync(tmp, { recursive: true, force: true });
}
