// Draws the page's PNG icons (icon-192.png, icon-512.png) from icon.svg in
// headless Chromium; run it in web/ after changing the SVG:
//   node make_icons.mjs        (CHROMIUM names the browser, default /usr/bin/chromium)
import fs from "node:fs";
import puppeteer from "puppeteer-core";

const svg = fs.readFileSync("icon.svg", "utf8");
const args = process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [];
const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium", headless: true, args });
try {
  const page = await browser.newPage();
  for (const size of [192, 512]) {
    await page.setViewport({ width: size, height: size });
    await page.setContent("<style>html,body{margin:0;background:transparent}svg{display:block;width:100vw;height:100vh}</style>" + svg);
    await page.screenshot({ path: "icon-" + size + ".png", omitBackground: true });
  }
} finally {
  await browser.close();
}
