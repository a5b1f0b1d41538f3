// Every text the page shows, by key, in English and Chinese. Texts are reproduced exactly as
// written, spacing and punctuation included: some English descriptions have no space after
// their colon on purpose. The back end words its own messages; this table is the page's alone.

/** The product's name: the same word in both languages and in the window title. */
const NAME = 'Framora';

/** What follows "Engine: " in the console footer; not translated. */
const ENGINE = 'FFmpeg + Real-ESRGAN';

export const CATALOGUE = {
  'app.name': { en: NAME, zh: NAME },
  'app.slogan': {
    en: 'Video frames into HD thumbnails',
    zh: '视频关键帧一键生成高清缩略图',
  },

  'about.open': { en: 'About', zh: '关于' },
  'about.version': { en: 'Version', zh: '版本' },
  'about.website': { en: 'Visit Official Website', zh: '访问官方网站' },
  'about.support': { en: 'Get Support', zh: '获取技术支持' },
  'about.checking': { en: 'Checking for updates...', zh: '正在检查新版本...' },
  'about.update_found': { en: 'New version available:', zh: '发现新版本：' },
  'about.up_to_date': { en: 'Already on the latest version', zh: '当前已是最新版本' },
  'about.update_error': { en: 'Failed to check for updates', zh: '检查更新失败' },
  'about.download_error': { en: 'Download or install failed', zh: '下载或安装失败' },
  'about.restart_now': { en: 'Restart Now', zh: '立即重启更新' },
  'about.restarting': {
    en: 'Finishing the update, then restarting...',
    zh: '正在完成更新，随后重启...',
  },
  'about.restart_failed': {
    en: 'Update not installed; this version keeps running',
    zh: '更新未能安装，继续使用当前版本',
  },
  'about.download_now': { en: 'Update Now', zh: '立即更新' },
  'about.check_update': { en: 'Check Update', zh: '检查更新' },

  'main.dropzone_title': { en: 'Click or drop a video file here', zh: '点击或拖入视频文件' },
  'main.dropzone_sub': {
    en: 'Supports MP4, AVI, MOV, MKV & more',
    zh: '支持 MP4, AVI, MOV, MKV 等主流格式',
  },
  'main.change_file': { en: 'Click here to change file', zh: '点击区域可更换文件' },
  'main.tab_ai': { en: 'AI Scene Detection', zh: '关键帧检测 (AI场景)' },
  'main.tab_seq': { en: 'Sequence Extractor (WIP)', zh: '序列提取 (开发中)' },
  'main.panel_title': { en: 'Control Center', zh: '控制中心' },
  'main.threshold': { en: 'Scene Sensitivity', zh: '场景灵敏度' },
  // The detector cuts less often as the value grows, so "higher" means fewer cuts.
  'main.threshold_tip1': {
    en: 'Higher: Fewer cuts, only major changes trigger them',
    zh: '调大：切换更少，只有较大变化才切换',
  },
  'main.threshold_tip2': {
    en: 'Lower: More sensitive, smaller changes start a new scene',
    zh: '调小：更敏感，容易检测到场景切换',
  },
  'main.min_frames': { en: 'Min Scene Frames', zh: '最少场景帧数' },
  'main.min_frames_tip1': {
    en: 'Higher: Longer duration per scene',
    zh: '调大：每个场景持续时间更长',
  },
  'main.min_frames_tip2': { en: 'Lower: More frequent cuts', zh: '调小：场景切换更频繁' },
  'main.upscale': { en: 'Output Upscale Ratio', zh: '图像输出倍率' },
  'main.upscale_tip1': {
    en: '1x: Original size, lightning fast',
    zh: '1x：原图尺寸输出，速度极快',
  },
  'main.upscale_tip2': {
    en: '2x-4x: AI Upscaling, requires more time',
    zh: '2x-4x：唤醒 AI 超分，耗时增加',
  },
  'main.upscale_tip3': {
    en: 'Recommended: Low-end PCs should use 1x or 2x',
    zh: '推荐值：低配电脑请选 1x 或 2x',
  },
  'main.upscale_1x': { en: '(Original)', zh: '(原图直出)' },
  'main.upscale_ai': { en: '(AI Enhanced)', zh: '(AI 增强)' },
  'main.format': { en: 'Output Format', zh: '输出格式' },
  'main.format_jpg': { en: 'JPG', zh: 'JPG' },
  'main.format_jpg_desc': {
    en: 'JPG:Small size, fast speed, ideal for social media',
    zh: 'JPG：体积小，速度极快，适合社媒发布',
  },
  'main.format_png': { en: 'PNG', zh: 'PNG' },
  'main.format_png_desc': {
    en: 'PNG: Lossless quality, larger files, slower encoding',
    zh: 'PNG：无损画质，文件较大，编码耗时较长',
  },
  'main.format_webp': { en: 'WebP', zh: 'WebP' },
  'main.format_webp_desc': {
    en: 'WebP:Modern format, optimized for web',
    zh: 'WebP：现代格式，网页应用最佳',
  },
  'main.format_recommended': { en: 'Recommended', zh: '推荐' },
  'main.output_path': { en: 'Output Directory', zh: '输出路径' },
  'main.output_empty': { en: 'Output directory not set...', zh: '尚未设定输出目录...' },
  'main.btn_cancel': { en: 'Cancel Operation', zh: '取消操作' },
  'main.btn_start': { en: 'Start Extraction', zh: '立即开始提取' },
  'main.btn_processing': { en: 'Processing Video...', zh: '正在分析处理中...' },
  'main.console': { en: 'Console Output', zh: '控制台输出' },
  'main.progress': { en: 'Progress', zh: '进度' },
  'main.frames': { en: 'frames', zh: '帧' },
  'main.engine': { en: `Engine: ${ENGINE}`, zh: `引擎: ${ENGINE}` },

  'log.ready': { en: 'Ready. Waiting for user input...', zh: '准备就绪。等待用户操作...' },
  'log.warning_dir': {
    en: '⚠️ Please select a video and output directory first.',
    zh: '⚠️ 请先完成视频选择和目录设置',
  },
  'log.start': {
    en: '🚀 Task started: Analyzing keyframes...',
    zh: '🚀 任务启动：正在分析关键帧...',
  },
  'log.success': {
    en: '✅ Extraction complete! Total scenes extracted',
    zh: '✅ 处理圆满完成! 共提取精彩瞬间',
  },
  'log.saved_to': { en: '📁 Saved to', zh: '📁 已保存至' },
  'log.engine_init': { en: 'Engine initializing...', zh: '引擎初始化中...' },
  'log.extracted': { en: 'Extracted', zh: '已提取' },
  'log.current_frame': { en: 'Current frame', zh: '当前截图' },
  'log.saving': { en: 'Saving...', zh: '保存中...' },
  'log.drop_several': {
    en: 'Please drop one video file at a time',
    zh: '请一次只拖入一个视频文件',
  },
  'log.drop_not_video': {
    en: 'Not a supported video file (MP4, AVI, MOV, MKV)',
    zh: '不是支持的视频文件 (MP4, AVI, MOV, MKV)',
  },

  'status.processing': { en: 'Analyzing', zh: '分析中' },
  'status.saving': { en: 'Saving', zh: '保存中' },
  'status.upscaling': { en: 'AI Upscaling', zh: 'AI 超分中' },
  'status.completed': { en: 'Completed', zh: '完成' },
} as const satisfies Record<string, { en: string; zh: string }>;

export type TextKey = keyof typeof CATALOGUE;
