// The file kinds the page deals in: the videos it accepts and the picture formats a run can
// write. The back end keeps the same tables (media/video_files.h, output/image_codec.h);
// src/extract/request_limits_test.cc reads this file and fails when they differ.

/** What the video dialog's filter is called; the same word in every language. */
export const VIDEO_FILTER_NAME = 'Video';

/** Extensions of the files the page takes as a video, from the dialog or from a drop. */
export const VIDEO_EXTENSIONS = ['mp4', 'avi', 'mov', 'mkv'] as const;

/**
 * Whether `path` names a file with one of the video extensions, in any letter case.
 * @example isVideoPath('/home/ann/Clip.MP4') // true
 */
export function isVideoPath(path: string): boolean {
  const name = fileName(path);
  const dot = name.lastIndexOf('.');
  if (dot <= 0) return false;
  const extension = name.slice(dot + 1).toLowerCase();
  return (VIDEO_EXTENSIONS as readonly string[]).includes(extension);
}

/**
 * The last component of a path, for either kind of separator.
 * @example fileName('C:\\clips\\a.mp4') // 'a.mp4'
 */
export function fileName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

/** The picture formats a run can write, in the order their buttons appear. */
export const IMAGE_FORMATS = ['jpg', 'png', 'webp'] as const;
export type ImageFormat = (typeof IMAGE_FORMATS)[number];

/** The format a new page starts with, which is also the one the page recommends. */
export const DEFAULT_IMAGE_FORMAT: ImageFormat = 'jpg';

/**
 * Whether the button of `format` carries the word "Recommended": only the recommended format's
 * button does, and only while another format is selected.
 * @example showsRecommended('jpg', 'png') // true
 */
export function showsRecommended(format: ImageFormat, selected: ImageFormat): boolean {
  return format === DEFAULT_IMAGE_FORMAT && selected !== DEFAULT_IMAGE_FORMAT;
}
