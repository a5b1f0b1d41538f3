import { render } from 'preact';
import { useEffect, useState } from 'preact/hooks';

import {
  appWindow,
  getAppVersion,
  onProgress,
  pictureUrl,
  type ProgressPayload,
} from './bridge';
import './style.css';

// A minimal page that exercises the desktop shell: it asks for the version, sets the window
// title, and shows the latest "extraction-progress" event with its picture.
function App() {
  const [version, setVersion] = useState('1.0.0');
  const [progress, setProgress] = useState<ProgressPayload | null>(null);

  useEffect(() => {
    getAppVersion().then(setVersion, () => {});
    appWindow.setTitle('Framora').catch(() => {});
    const stop = onProgress(setProgress);
    document.body.dataset.ready = 'true';
    return stop;
  }, []);

  return (
    <div class="frame">
      <header class="header" data-drag-region>
        <span class="name">Framora</span>
        <button id="minimize" onClick={() => appWindow.minimize().catch(() => {})}>
          –
        </button>
        <button id="close" onClick={() => appWindow.close().catch(() => {})}>
          ×
        </button>
      </header>
      <main class="main" data-drag-region>
        <p>
          Version <span id="version">{version}</span>
        </p>
        <p id="progress">
          {progress
            ? `${progress.status} ${progress.current_frame}/${progress.total_frames}, ` +
              `${progress.scene_count} scenes`
            : 'No run yet'}
        </p>
        {progress?.current_frame_path && (
          <img id="preview" alt="latest scene" src={pictureUrl(progress.current_frame_path)} />
        )}
      </main>
    </div>
  );
}

render(<App />, document.getElementById('app')!);
