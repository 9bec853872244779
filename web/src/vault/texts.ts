// Texts the workspace model's own components show.
export const conflictTexts = {
  before: '「',
  after: '」在工作区里被改过了，你这边也有没保存的修改',
  keepMine: '保留我的',
  takeDisk: '用磁盘上的',
};
