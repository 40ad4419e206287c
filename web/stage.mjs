// Lays out out/web: the page, its script, the service worker and the manifest beside the
// compiled game, with the icons from data/icons. The build's name is a hash of every file, so
// the service worker knows a new build when one is served.
//   node web/stage.mjs SOURCE_DIR OUT_DIR   (OUT_DIR already holds quorbit.js/.wasm/.data)
import { createHash } from "node:crypto";
import { copyFileSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const [source, out] = process.argv.slice(2);
if (!source || !out) {
  console.error("usage: node web/stage.mjs SOURCE_DIR OUT_DIR");
  process.exit(2);
}
const web = join(source, "web");
const game = ["quorbit.js", "quorbit.wasm", "quorbit.data"];

mkdirSync(join(out, "icons"), { recursive: true });
const icons = readdirSync(join(source, "data", "icons"))
  .map((f) => /^quorbit-(\d+)\.png$/.exec(f))
  .filter((m) => m && Number(m[1]) >= 48)
  .map((m) => ({ file: m[0], size: Number(m[1]) }))
  .sort((a, b) => a.size - b.size);
for (const icon of icons) copyFileSync(join(source, "data", "icons", icon.file), join(out, "icons", icon.file));
const iconFiles = icons.map((i) => "icons/" + i.file);

const hash = createHash("sha256");
for (const f of [...game.map((g) => join(out, g)), ...["index.html", "page.js", "sw.js", "manifest.webmanifest"].map((f) => join(web, f)),
                 ...iconFiles.map((f) => join(out, f))])
  hash.update(readFileSync(f));
const build = hash.digest("hex").slice(0, 16);

const manifest = readFileSync(join(web, "manifest.webmanifest"), "utf8").replace(
  "__ICONS__",
  JSON.stringify(icons.map((i) => ({ src: "icons/" + i.file, sizes: `${i.size}x${i.size}`, type: "image/png", purpose: "any" }))));
writeFileSync(join(out, "manifest.webmanifest"), manifest);
writeFileSync(join(out, "index.html"), readFileSync(join(web, "index.html"), "utf8").replace("__BUILD__", build));
copyFileSync(join(web, "page.js"), join(out, "page.js"));
const files = ["./", "page.js", "manifest.webmanifest", ...iconFiles, ...game.map((g) => `${g}?b=${build}`)];
writeFileSync(join(out, "sw.js"), readFileSync(join(web, "sw.js"), "utf8").replace("__BUILD__", build).replace("__FILES__", JSON.stringify(files)));
writeFileSync(join(out, "BUILD"), build + "\n");
console.log(`web: build ${build}`);
