import { render } from 'preact';

// The shared look first, so that each view's own rules come after it and win.
import './style.css';
import { App } from './app';

render(<App />, document.getElementById('app')!);
