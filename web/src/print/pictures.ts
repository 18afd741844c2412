// Pictures load lazily, as they near the screen; a printout needs all of
// them, also those far below what the window shows.
export async function loadEveryPicture(root: Element): Promise<void> {
  const pictures = Array.from(root.querySelectorAll("img"));
  for (const img of pictures) if (img.loading === "lazy") img.loading = "eager";
  // A picture that cannot be decoded prints as it is shown: broken.
  await Promise.all(pictures.map((img) => img.decode().catch(() => {})));
}
